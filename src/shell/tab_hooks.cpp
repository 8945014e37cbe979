#include "shell/tab_hooks.h"

namespace qovi {

platform::TabHooks make_tab_hooks(App&, std::shared_ptr<TabHookState>) {
  return {};
}

}  // namespace qovi
