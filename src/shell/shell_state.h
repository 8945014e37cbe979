#pragma once
// The shell's shared state, as registered at start-up.
#include "app/app.h"
#include "shell/win_state.h"

namespace qovi {

// Registered by setup_app before any window exists, so every command and hook finds it.
inline WinState& win_state(App& app) {
  return *app.state().get<WinState>();
}
inline DisPopupState& dis_popup_state(App& app) {
  return *app.state().get<DisPopupState>();
}
inline FavMenuIndex& fav_menu_index(App& app) {
  return *app.state().get<FavMenuIndex>();
}
inline FavMenuOpenedMs& fav_menu_opened_ms(App& app) {
  return *app.state().get<FavMenuOpenedMs>();
}

}  // namespace qovi
