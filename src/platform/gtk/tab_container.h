#pragma once
// A widget that places its children at given logical bounds. Its own size never depends on its
// children, so a tab parked below the visible area does not grow the window (GtkFixed would).
#include <functional>

#include <gtk/gtk.h>

namespace qovi::platform::gtk {

struct LogicalRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// on_resize is called with the new logical size after each allocation that changes it.
GtkWidget* tab_container_new(std::function<void(int width, int height)> on_resize);
// Adds the child when it is not yet one, then places it.
void tab_container_place(GtkWidget* container, GtkWidget* child, LogicalRect bounds);
// Adds the child when it is not yet one; it then always takes the container's whole area.
void tab_container_fill(GtkWidget* container, GtkWidget* child);
void tab_container_remove(GtkWidget* container, GtkWidget* child);

}  // namespace qovi::platform::gtk
