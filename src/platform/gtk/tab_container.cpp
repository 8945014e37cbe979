/*
 * Lays out children from data hung on the children themselves: placing or filling marks the child,
 * parents it and queues an allocation, and the next size allocation reads the marks back. Since
 * nothing is laid out at the call itself, several changes in a row settle in one pass. The same
 * pass reports a changed container size to the callback, after the children have their new areas.
 */
#include "platform/gtk/tab_container.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

struct QoviTabContainer {
  GtkWidget parent_instance;
  // Held by pointer because GObject hands out zeroed memory and runs no C++ constructor; the
  // widget owns it until container_finalize.
  std::function<void(int, int)>* on_resize;
  // The size last allocated; -1 before the first pass, so even a first size of 0 by 0 counts as a
  // change.
  int width;
  int height;
};

struct QoviTabContainerClass {
  GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(QoviTabContainer, qovi_tab_container, GTK_TYPE_WIDGET)

using qovi::platform::gtk::LogicalRect;

const char* const kPlacementKey = "qovi-placement";
const char* const kFillKey = "qovi-fill";

// A child that was never placed gets a zero-sized rectangle at the origin.
LogicalRect placement_of(GtkWidget* child) {
  auto* rect = static_cast<LogicalRect*>(g_object_get_data(G_OBJECT(child), kPlacementKey));
  return rect ? *rect : LogicalRect{};
}

void delete_placement(gpointer data) {
  delete static_cast<LogicalRect*>(data);
}

// Halves round away from zero: 10.5 becomes 11 and -10.5 becomes -11.
int to_int(double value) {
  return static_cast<int>(std::lround(value));
}

void container_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural,
                       int* minimum_baseline, int* natural_baseline) {
  *minimum = 0;
  *natural = 0;
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

void allocate_child(GtkWidget* child, int width, int height) {
  // GTK asks that a child be measured before it is allocated.
  int minimum = 0;
  int natural = 0;
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
  LogicalRect r = placement_of(child);
  // The fill mark wins over a stored placement and is not cleared by a later tab_container_place.
  if (g_object_get_data(G_OBJECT(child), kFillKey)) {
    r = {0, 0, static_cast<double>(width), static_cast<double>(height)};
  }
  // A negative size is clamped to 0, which GTK requires; a negative position is kept, so a child
  // may be parked on any side.
  GtkAllocation allocation{to_int(r.x), to_int(r.y), std::max(0, to_int(r.width)),
                           std::max(0, to_int(r.height))};
  gtk_widget_size_allocate(child, &allocation, -1);
}

void container_size_allocate(GtkWidget* widget, int width, int height, int) {
  // Runs before the size comparison: a moved child needs its allocation even when the container
  // kept its size.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    allocate_child(child, width, height);
  }
  auto* self = reinterpret_cast<QoviTabContainer*>(widget);
  if (self->width == width && self->height == height) return;
  // Stored before the callback, so an allocation of the same size made from inside it does not
  // call it again.
  self->width = width;
  self->height = height;
  if (self->on_resize && *self->on_resize) (*self->on_resize)(width, height);
}

// GTK 4 leaves unparenting to the widget that set the parent. Dispose may run more than once; a
// second run finds no child.
void container_dispose(GObject* object) {
  GtkWidget* widget = GTK_WIDGET(object);
  while (GtkWidget* child = gtk_widget_get_first_child(widget)) gtk_widget_unparent(child);
  G_OBJECT_CLASS(qovi_tab_container_parent_class)->dispose(object);
}

void container_finalize(GObject* object) {
  delete reinterpret_cast<QoviTabContainer*>(object)->on_resize;
  G_OBJECT_CLASS(qovi_tab_container_parent_class)->finalize(object);
}

void qovi_tab_container_class_init(QoviTabContainerClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = container_dispose;
  object_class->finalize = container_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->measure = container_measure;
  widget_class->size_allocate = container_size_allocate;
}

void qovi_tab_container_init(QoviTabContainer* self) {
  self->on_resize = nullptr;
  self->width = -1;
  self->height = -1;
  // Parked children lie outside the area; they must not draw over the rest of the window.
  gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

}  // namespace

namespace qovi::platform::gtk {

GtkWidget* tab_container_new(std::function<void(int, int)> on_resize) {
  auto* self = static_cast<QoviTabContainer*>(g_object_new(qovi_tab_container_get_type(), nullptr));
  self->on_resize = new std::function<void(int, int)>(std::move(on_resize));
  return GTK_WIDGET(self);
}

void tab_container_place(GtkWidget* container, GtkWidget* child, LogicalRect bounds) {
  // Replacing the data frees the earlier rectangle through delete_placement; the last one goes
  // with the child.
  g_object_set_data_full(G_OBJECT(child), kPlacementKey, new LogicalRect(bounds), delete_placement);
  // A child that still has another parent must be unparented first, as gtk_widget_set_parent
  // accepts only a parentless widget.
  if (gtk_widget_get_parent(child) != container) gtk_widget_set_parent(child, container);
  gtk_widget_queue_allocate(container);
}

void tab_container_fill(GtkWidget* container, GtkWidget* child) {
  g_object_set_data(G_OBJECT(child), kFillKey, GINT_TO_POINTER(1));
  if (gtk_widget_get_parent(child) != container) gtk_widget_set_parent(child, container);
  gtk_widget_queue_allocate(container);
}

void tab_container_remove(GtkWidget* container, GtkWidget* child) {
  // Unparenting drops the container's reference, so a caller that wants to keep the child must
  // hold its own.
  if (gtk_widget_get_parent(child) != container) return;
  gtk_widget_unparent(child);
  gtk_widget_queue_allocate(container);
}

}  // namespace qovi::platform::gtk
