#pragma once
// The top band of a borderless window as its move handle.
#include <gtk/gtk.h>

namespace qovi::platform::gtk {

// A press in the top `height` logical pixels, before the web view sees it, starts the window
// manager's move.
void attach_drag_strip(GtkWindow* window, double height);

}  // namespace qovi::platform::gtk
