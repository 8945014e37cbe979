#pragma once
// The attention commands of the pages: status, refresh, erase, hourly curve, site weight, alert
// answer and the attention window.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "attention/attn_state.h"

namespace qovi {

class App;
class CommandTable;

// 500 for an internal page; else from the site's score (0 gives 1500, 100 gives 500); else 1000.
uint32_t site_weight(std::optional<double> score, bool internal);
// The day's hourly score points, then the last tick's, as [{"score":S,"t":T},...].
nlohmann::json attention_timeline(App& app, AttnState& state);
// Drops every session and the interval in progress, and restarts the measurement at now.
void attention_erase(App& app, AttnState& state);

void register_attention_commands(CommandTable& table);

}  // namespace qovi
