#include "data/import_scan.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "app/app.h"
#include "app/command_table.h"
#include "data/chromium_bookmarks.h"
#include "data/firefox_bookmarks.h"
#include "data/json_object_file.h"
#include "platform/os.h"

namespace qovi {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct ImportBrowser {
  const char* label;
  const char* folder;  // below the configuration folder
};

constexpr std::array<ImportBrowser, 6> kBrowsers = {{
    {"Google Chrome", "google-chrome"},
    {"Microsoft Edge", "microsoft-edge"},
    {"Brave", "BraveSoftware/Brave-Browser"},
    {"Vivaldi", "vivaldi"},
    {"Chromium", "chromium"},
    {"Opera", "opera"},
}};

std::optional<fs::path> non_empty_env(const platform::Os& os, const char* name) {
  std::optional<std::string> value = os.env(name);
  if (!value || value->empty()) return std::nullopt;
  return fs::path(*value);
}

void append(json& out, std::vector<json> sources) {
  std::move(sources.begin(), sources.end(), std::back_inserter(out));
}

// Invalid UTF-8 in folder names or titles must not lose the whole answer.
Reply import_scan(CallContext& ctx, const Args&) {
  json sources = scan_browser_bookmarks(import_home(ctx.app.os()));
  return json(compact_json(sources));
}

}  // namespace

ImportHome import_home(const platform::Os& os) {
  ImportHome where;
  where.home = non_empty_env(os, "HOME");
  std::optional<fs::path> xdg = non_empty_env(os, "XDG_CONFIG_HOME");
  if (xdg && xdg->is_absolute())
    where.config = xdg;
  else if (where.home)
    where.config = *where.home / ".config";
  where.temp = os.temp_dir();
  return where;
}

json scan_browser_bookmarks(const ImportHome& where) {
  json out = json::array();
  if (where.config)
    for (const ImportBrowser& b : kBrowsers)
      append(out, read_chromium_browser(*where.config / b.folder, b.label));
  if (where.home) {
    append(out, read_firefox_profiles(*where.home / ".mozilla/firefox", "firefox:", where.temp));
    // The Snap build keeps its own profiles; its ids are told apart by a "snap/" no folder name
    // holds.
    append(out, read_firefox_profiles(*where.home / "snap/firefox/common/.mozilla/firefox",
                                      "firefox:snap/", where.temp));
  }
  return out;
}

void register_import_commands(CommandTable& t) {
  t.task("import_scan", {}, refuse_tabs, import_scan);
}

}  // namespace qovi
