#pragma once
// The page hooks every tab carries: navigation, page load, new window and title.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/webviews.h"
#include "shell/hook_services.h"
#include "shell/tab_hook_state.h"

namespace qovi {

class App;

platform::TabHooks make_tab_hooks(App& app, std::shared_ptr<TabHookState> state);

// What a finished load injects, in its fixed order: script texts for the page's world, scripts
// for the isolated world (their reports must not be forgeable by the page or its frames), and the
// place where the vault's saved-login chooser evaluates its own.
struct IsolatedScript {
  std::string text;
};
struct PwSuggest {};
using Injection = std::variant<std::string, IsolatedScript, PwSuggest>;

struct FinishedLoad {
  std::string url;
  bool is_private = false;
  bool debug = false;  // QOVI_DEBUG is present
};
std::vector<Injection> finished_load_injections(const HookServices& services,
                                                const FinishedLoad& load);

}  // namespace qovi
