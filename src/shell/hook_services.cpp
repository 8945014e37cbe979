#include "shell/hook_services.h"

#include "data/download_hook.h"
#include "shell/tab_hook_state.h"

namespace qovi {

// Kids mode, ad blocking, the vault, screen time and the impact score add theirs here.
HookServices make_hook_services(App& app) {
  HookServices s;
  s.download_hooks = [&app](const TabHookState& tab) {
    return handle_download(app, {tab.view_label, tab.chrome_label, tab.tab_id, tab.page_started});
  };
  return s;
}

}  // namespace qovi
