/*
 * Gives the tab hooks their kids-mode callbacks, all or none, depending on whether a KidState is
 * registered. The closures share that one state object, so a later change of the switch is seen by
 * hooks already set.
 */
#include "protection/kid_hooks.h"

#include <memory>

#include "app/app.h"
#include "protection/kid_scripts.h"
#include "protection/kid_state.h"
#include "protection/safe_search.h"
#include "shell/hook_services.h"

namespace qovi {
namespace {

// An address without a start action runs nothing; otherwise the action's kind picks one of two
// scripts.
void run_start_action(App& app, const std::string& tab, const std::string& url) {
  std::optional<KidStartAction> action = kid_start_action(url);
  if (!action) return;
  const std::string script = action->kind == KidStartAction::Kind::restricted_mode
                                 ? youtube_restricted_script()
                                 : location_replace_script(action->url);
  (void)app.webviews().evaluate(tab, script);
}

}  // namespace

void add_kid_hook_services(App& app, HookServices& s) {
  std::shared_ptr<KidState> state = app.state().get<KidState>();
  if (!state) return;
  s.kids_on = [state] { return state->enabled(); };
  s.kid_check_host = [state](const std::string& host) { return kid_check_host(*state, host); };
  // The app is held by reference, so it must outlive the hook services.
  s.kid_start_actions = [&app](const std::string& tab, const std::string& url) {
    run_start_action(app, tab, url);
  };
  s.kid_text_filter_script = kid_text_filter_script;
  s.safe_search_param = [](const std::string& url) { return safe_search_param(url); };
  s.safe_search_keeper_script = safe_search_keeper_script;
}

}  // namespace qovi
