/*
 * Assembles the table of callbacks through which the tab hooks reach other modules. Two modules
 * add their own slots, and the others set here are plain functions or lambdas that supply app to
 * the call. Those lambdas hold app by reference, so it must outlive the returned table and its
 * copies.
 */
#include "shell/hook_services.h"

#include "app/app.h"
#include "attention/impact_detector.h"
#include "data/download_hook.h"
#include "data/site_meta.h"
#include "protection/adblock_commands.h"
#include "protection/autofill.h"
#include "protection/kid_hooks.h"
#include "protection/save_offers.h"
#include "shell/tab_hook_state.h"

namespace qovi {

// Every module fills its own slots here.
HookServices make_hook_services(App& app) {
  HookServices s;
  add_adblock_services(app, s);
  add_kid_hook_services(app, s);
  s.impact_detector_script = impact_detector_script;
  s.site_meta_script = site_meta_script;
  s.record_site_meta = [&app](const std::string& host, const std::string& name,
                              const std::string& icon) { record_site_meta(app, host, name, icon); };
  // Fill requests by the title channel are not served: any page can set its title.
  s.inject_pw_suggest = [&app](const std::string& tab, const std::string& url) {
    inject_pw_suggest(app, tab, url);
  };
  s.vault_message = [&app](const std::string& tab, const std::string& message) {
    on_vault_message(app, tab, message);
  };
  s.offer_save_password = [&app](const std::string& tab, const std::string& chrome,
                                 const std::string& origin, const std::string& username,
                                 const std::string& password) {
    offer_save_password(app, tab, chrome, origin, username, password);
  };
  // The four values fill handle_download's argument by position, so their order must follow that
  // type. They are read from the tab when the hooks are requested, not when this table is built.
  s.download_hooks = [&app](const TabHookState& tab) {
    return handle_download(app, {tab.view_label, tab.chrome_label, tab.tab_id, tab.page_started});
  };
  return s;
}

}  // namespace qovi
