#pragma once
// The import_scan command: other browsers' bookmarks, one source per profile, read only.
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace qovi {

class CommandTable;
namespace platform {
class Os;
}

struct ImportHome {
  std::optional<std::filesystem::path> config;  // where the Chromium family keeps its folders
  std::optional<std::filesystem::path> home;    // where Firefox keeps its profiles
  std::filesystem::path temp;
};

// $XDG_CONFIG_HOME when absolute, else ~/.config.
ImportHome import_home(const platform::Os& os);
// Chromium-family browsers in table order, then Firefox (its own folder, then the Snap one).
nlohmann::json scan_browser_bookmarks(const ImportHome& where);

void register_import_commands(CommandTable& table);

}  // namespace qovi
