#pragma once
// What the tab hooks ask of the other modules. A service left empty is a step that is skipped:
// each module fills in its own when it exists.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/webviews.h"

namespace qovi {

class App;
struct TabHookState;

struct HookServices {
  // Kids mode: the category when the host is blocked; whether kids mode is on.
  std::function<std::optional<std::string>(const std::string& host)> kid_check_host;
  std::function<bool()> kids_on;
  // Kids start actions for a load start in the tab (restricted modes, safe-search redirects).
  std::function<void(const std::string& tab, const std::string& url)> kid_start_actions;
  // Ad blocking: the switch, and the built-in host table with the user block list.
  std::function<bool()> adblock_on;
  std::function<bool(const std::string& host)> is_ad_host;
  // Scripts run at a finished load.
  std::function<std::string()> cosmetic_filter_script;
  std::function<std::string()> kid_text_filter_script;
  std::function<std::optional<std::pair<std::string, std::string>>(const std::string& url)>
      safe_search_param;
  std::function<std::string(const std::string& param, const std::string& value)>
      safe_search_keeper_script;
  std::function<std::string()> impact_detector_script;
  std::function<std::string()> site_meta_script;
  // The vault's saved-login chooser and fill, which evaluate their own scripts in the tab.
  std::function<void(const std::string& tab, const std::string& url)> inject_pw_suggest;
  std::function<void(const std::string& tab, const std::string& id)> inject_pw_fill;
  // A message of the vault's scripts in the tab's isolated world (a pick, a fill request).
  std::function<void(const std::string& tab, const std::string& message)> vault_message;
  // A login submitted in the tab, offered for saving in the tab's chrome.
  std::function<void(const std::string& tab, const std::string& chrome, const std::string& origin,
                     const std::string& username, const std::string& password)>
      offer_save_password;
  // A learned site name and icon.
  std::function<void(const std::string& host, const std::string& name, const std::string& icon)>
      record_site_meta;
  // The tab's download hook: where its downloads go, their progress and their end.
  std::function<platform::DownloadHooks(const TabHookState& tab)> download_hooks;
};

// The services of the modules this build has; registered once at start-up.
HookServices make_hook_services(App& app);

}  // namespace qovi
