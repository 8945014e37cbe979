#pragma once
// Tells each chrome page about its window's focus: `window-focus` to chrome-{N} with `focused`
// (the window has the keyboard focus) and `latest` (it is the browser window the user was in
// last, the one that acts on navigate-to). A page cannot tell either by itself: its document loses
// the focus whenever the user clicks into a tab of the same window.
#include <cstdint>
#include <string>

#include "platform/windows.h"

namespace qovi {

class App;

void note_window_opened(App& app, uint64_t win);
// Focus gained or lost, or the window destroyed; other events change nothing.
void note_window_focus(App& app, const std::string& window_label, platform::WindowEvent event);

}  // namespace qovi
