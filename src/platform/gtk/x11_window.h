#pragma once
// What GTK 4 cannot do for a top-level window on X11: place it, keep it on top, find it on screen.
#include <optional>
#include <vector>

#include <gtk/gtk.h>

#include "platform/geometry.h"

namespace qovi::platform::gtk {

// The window's X id; 0 when it is not realised or not on X11.
unsigned long x11_window_id(GtkWindow* window);
// Moves the window's frame to a point of the screen (physical pixels).
void x11_move(GtkWindow* window, Point position);
// Asks the window manager to keep the mapped window above the others.
void x11_keep_above(GtkWindow* window);
// The top-left corner of the window's surface on the screen (physical pixels).
std::optional<Point> x11_surface_origin(GtkWindow* window);
// Hints of a realised, not yet mapped window.
void x11_set_initial_hints(GtkWindow* window, bool skip_taskbar, bool focus_on_map);
// Sets _NET_WM_ICON from its data (width, height, ARGB pixels); nothing for empty data.
void x11_set_icon(GtkWindow* window, const std::vector<unsigned long>& data);
// The work area of a monitor in logical pixels; none off X11.
std::optional<GdkRectangle> x11_workarea(GdkMonitor* monitor);
bool is_x11_display(GdkDisplay* display);
// The X id of the window a raw ConfigureNotify is about; 0 for any other event.
unsigned long x11_configured_window(const void* xevent);

}  // namespace qovi::platform::gtk
