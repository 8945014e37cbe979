#pragma once
// The kids-mode switch, its PIN in the credential store and the host check for the chrome.
#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace qovi {

class App;
class CommandTable;

inline constexpr std::string_view kKidPinAccount = "kidfilter-pin";

Result<std::filesystem::path> kid_config_path(const App& app);
Status save_kid_enabled(const App& app, bool enabled);
class PinThrottle;
// Shared by kid_disable and kid_change_pin for the whole run.
PinThrottle& kid_pin_throttle();
void register_kid_commands(CommandTable& table);

}  // namespace qovi
