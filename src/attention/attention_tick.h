#pragma once
// One attention tick: ledger file, engine run, stored and broadcast status, alerts.
#include <cstdint>

#include <nlohmann/json.hpp>

#include <qovi/core/records.h>

#include "attention/attn_state.h"
#include "attention/threshold_ledger.h"

namespace qovi {

class App;

inline constexpr int64_t kOrangeGapMs = 3'600'000;
inline constexpr int64_t kRedGapMs = 1'800'000;

// What the alert rules decided at one tick.
enum class AlertAction { None, Orange, Red };

// Records the zone and returns the alert due; the caller holds no lock.
AlertAction alert_rules(AlertState& alerts, uint8_t zone, bool active, int64_t now);

// The engine's verdict on a ledger as a status object: the full form, or the error form.
nlohmann::json scored_status(const std::vector<LedgerEvent>& ledger, int64_t since,
                             const std::vector<UsageSession>& snapshot, int64_t now,
                             const core::TimeZoneSpec& zone);
// The status of a tick at now, without storing it (also writes the ledger file).
nlohmann::json tick_status(App& app, AttnState& state, int64_t now);
void attention_tick(App& app, AttnState& state);

}  // namespace qovi
