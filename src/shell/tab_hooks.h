#pragma once
// The page hooks every tab carries.
#include <memory>

#include "platform/webviews.h"
#include "shell/tab_hook_state.h"

namespace qovi {

class App;

platform::TabHooks make_tab_hooks(App& app, std::shared_ptr<TabHookState> state);

}  // namespace qovi
