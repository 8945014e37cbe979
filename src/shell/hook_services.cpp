#include "shell/hook_services.h"

namespace qovi {

// Kids mode, ad blocking, the vault, screen time and the impact score add theirs here.
HookServices make_hook_services(App&) {
  return {};
}

}  // namespace qovi
