#pragma once
// What the tool windows ask of other modules. A service left empty is a step that is skipped:
// the vault fills in its own when it exists.
#include <functional>

#include "platform/windows.h"

namespace qovi {

class App;

struct WindowServices {
  // Events of the vault window (its closing locks the vault); attached when it is built.
  std::function<void(platform::WindowEvent event)> on_vault_window_event;
};

// The services of the modules this build has; registered once at start-up.
WindowServices make_window_services(App& app);

}  // namespace qovi
