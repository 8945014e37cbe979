/*
 * Fills the application's state registry one item at a time, then opens the start page's browser
 * window and, when onboarding is due, a welcome window as well. The attention state is loaded and
 * registered before its sampling thread starts, and both windows come after the last registration.
 * A failed thread start or browser window ends the setup with that error.
 */
#include "app/setup_app.h"

#include <memory>

#include "app/app.h"
#include "app/onboarding.h"
#include "attention/attention_loop.h"
#include "data/dl_state.h"
#include "data/download_hook.h"
#include "protection/adblock_setup.h"
#include "protection/kid_list_thread.h"
#include "protection/vault_state.h"
#include "shell/browser_window.h"
#include "shell/hook_services.h"
#include "shell/welcome_window.h"
#include "shell/win_state.h"
#include "shell/window_services.h"

namespace qovi {

Status setup_app(App& app) {
  StateRegistry& state = app.state();
  setup_adblock(app);
  state.manage("KidState", load_kid_state(app));
  state.manage("fav_menu_index", std::make_shared<FavMenuIndex>());
  state.manage("fav_menu_opened_ms", std::make_shared<FavMenuOpenedMs>());
  state.manage("DlState", std::make_shared<DlState>());
  app.webviews().set_download_route(own_page_download_route(app));
  state.manage("dis_popup", std::make_shared<DisPopupState>());
  state.manage("WinState", std::make_shared<WinState>());
  state.manage("VaultState", std::make_shared<VaultState>());
  auto attention = load_attention_state(app);
  state.manage("AttnState", attention);
  // The thread gets the same shared object the registry holds, so commands and sampling work on
  // one state.
  if (auto started = start_attention_loop(app, attention); !started) return started;
  state.manage("HookServices", std::make_shared<HookServices>(make_hook_services(app)));
  state.manage("WindowServices", std::make_shared<WindowServices>(make_window_services(app)));

  if (auto opened = open_browser_window(app, std::string(kStartPage), false); !opened) {
    return opened;
  }
  // A welcome window that fails to open leaves the browser window as it is.
  if (needs_onboarding(app)) (void)open_welcome_window(app, WelcomeMode::First);
  return {};
}

}  // namespace qovi
