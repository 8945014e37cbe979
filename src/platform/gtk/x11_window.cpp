/*
 * Reaches past GTK to Xlib and GDK's X11 calls for window position, stacking, hints, icon and work
 * area. Functions that take a window need it realized, since its X id comes from the surface; on
 * another backend or without a surface they do nothing or return an empty result. Those that send
 * Xlib requests flush them, as Xlib would otherwise hold them in its buffer.
 */
#include "platform/gtk/x11_window.h"

#include <algorithm>

#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>

namespace qovi::platform::gtk {

namespace {

Display* x_display(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  return GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

}  // namespace

// 0 means no window, an id X gives to none.
unsigned long x11_window_id(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return 0;
  return gdk_x11_surface_get_xid(surface);
}

void x11_move(GtkWindow* window, Point position) {
  Display* display = x_display(window);
  unsigned long xid = x11_window_id(window);
  if (!display || !xid) return;
  // The protocol carries 16-bit coordinates.
  auto coordinate = [](int64_t v) {
    // 40000 becomes 32767; cut to 16 bits it would wrap to -25536.
    return static_cast<int>(std::clamp<int64_t>(v, -32768, 32767));
  };
  XMoveWindow(display, xid, coordinate(position.x), coordinate(position.y));
  XFlush(display);
}

// A request to the window manager, which owns the state of a mapped window; it may decline.
void x11_keep_above(GtkWindow* window) {
  Display* display = x_display(window);
  unsigned long xid = x11_window_id(window);
  if (!display || !xid) return;
  // EWMH: _NET_WM_STATE_ADD of _NET_WM_STATE_ABOVE, sent to the root window.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  // Selects the data.l view of the message, five longs.
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
  // No second state to change; the 1 after it names a normal application as the source.
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = 1;
  // The window manager listens on the root window with these masks, so they decide that the event
  // reaches it.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

std::optional<Point> x11_surface_origin(GtkWindow* window) {
  Display* display = x_display(window);
  unsigned long xid = x11_window_id(window);
  if (!display || !xid) return std::nullopt;
  int x = 0;
  int y = 0;
  Window child = 0;
  // Maps the window's own 0,0 to root coordinates and waits for the server's answer. It fails when
  // the windows are on different screens; child is a required output that goes unused.
  if (!XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return Point{x, y};
}

// Call between realizing and mapping: the surface must exist, and the window manager reads the
// user time when the window maps.
void x11_set_initial_hints(GtkWindow* window, bool skip_taskbar, bool focus_on_map) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
  if (skip_taskbar) gdk_x11_surface_set_skip_taskbar_hint(surface, TRUE);
  // A user time of 0 asks the window manager not to focus the window when it maps.
  if (!focus_on_map) gdk_x11_surface_set_user_time(surface, 0);
}

void x11_set_icon(GtkWindow* window, const std::vector<unsigned long>& data) {
  Display* display = x_display(window);
  unsigned long xid = x11_window_id(window);
  // Data too short to hold width and height leaves the present icon in place.
  if (!display || !xid || data.size() < 2) return;
  // Format 32 properties are passed as longs, whatever their width.
  XChangeProperty(display, xid, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
  XFlush(display);
}

// The work area is the part of the monitor that panels and docks leave free.
std::optional<GdkRectangle> x11_workarea(GdkMonitor* monitor) {
  if (!GDK_IS_X11_MONITOR(monitor)) return std::nullopt;
  GdkRectangle area{};
  gdk_x11_monitor_get_workarea(monitor, &area);
  return area;
}

bool is_x11_display(GdkDisplay* display) {
  return display && GDK_IS_X11_DISPLAY(display);
}

unsigned long x11_configured_window(const void* xevent) {
  const auto* event = static_cast<const XEvent*>(xevent);
  // XEvent is a union, so xconfigure may be read only after the type check. Its window is the one
  // that changed, which can differ from the one that received the event.
  return event->type == ConfigureNotify ? event->xconfigure.window : 0;
}

}  // namespace qovi::platform::gtk
