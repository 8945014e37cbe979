#pragma once
// The shell's shared state, as registered at start-up.
#include "app/app.h"
#include "shell/win_state.h"

namespace qovi {

// Registered by setup_app before any window exists, so every command and hook finds it.
inline WinState& win_state(App& app) {
  return *app.state().get<WinState>();
}

}  // namespace qovi
