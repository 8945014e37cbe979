#include "shell/window_services.h"

namespace qovi {

// The vault adds on_vault_window_event here.
WindowServices make_window_services(App&) {
  return {};
}

}  // namespace qovi
