/*
 * Lets the user move a window by its top band: a click gesture on the window compares each
 * primary-button press with the band's height and hands a hit to the windowing system as a move.
 */
#include "platform/gtk/drag_strip.h"

namespace qovi::platform::gtk {
namespace {

struct Strip {
  double height;
};

void on_pressed(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
  const auto* strip = static_cast<const Strip*>(data);
  // With a height of 32, a press at y 31.5 drags; one at 32 is left to the child widgets.
  if (y >= strip->height) return;
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  GdkSurface* surface = gtk_native_get_surface(gtk_widget_get_native(widget));
  if (!surface || !GDK_IS_TOPLEVEL(surface)) return;
  GtkGesture* g = GTK_GESTURE(gesture);
  GdkEvent* event = gtk_gesture_get_last_event(g, gtk_gesture_get_last_updated_sequence(g));
  if (!event) return;
  // Claimed only after the early returns, so a press that cannot start a move still reaches the
  // children.
  gtk_gesture_set_state(g, GTK_EVENT_SEQUENCE_CLAIMED);
  gdk_toplevel_begin_move(
      GDK_TOPLEVEL(surface), gdk_event_get_device(event),
      static_cast<int>(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture))), x, y,
      gdk_event_get_time(event));
}

void free_strip(gpointer data, GClosure*) {
  delete static_cast<Strip*>(data);
}

}  // namespace

void attach_drag_strip(GtkWindow* window, double height) {
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
  // Capture runs from the window inward, so the strip sees a press before any child can claim it.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  // The signal connection owns the Strip; free_strip deletes it when the closure goes.
  g_signal_connect_data(click, "pressed", G_CALLBACK(on_pressed), new Strip{height}, free_strip,
                        GConnectFlags{});
  // The window owns the controller from here.
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(click));
}

}  // namespace qovi::platform::gtk
