/*
 * Supplies the vault window's event handler, which borrows app and so must not outlive it.
 */
#include "shell/window_services.h"

#include "protection/vault_unlock.h"

namespace qovi {

WindowServices make_window_services(App& app) {
  WindowServices s;
  s.on_vault_window_event = [&app](platform::WindowEvent event) {
    on_vault_window_event(app, event);
  };
  return s;
}

}  // namespace qovi
