/*
 * Creates top-level GTK windows, finds them by label and turns GTK and X11 signals into window
 * events. One Entry per window sits in entries_ and is also the data pointer of that window's
 * signal handlers, so it must keep its address and lose those handlers before it is freed. Signals
 * queue their events through post_event, which looks the label up again on delivery. The end of a
 * window takes its own path: on_destroy drops the Entry, tells the destroy listener, then queues
 * Destroyed. Sizes are requested in logical pixels and reported in physical ones.
 */
#include "platform/gtk/gtk_windows.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/gtk/drag_strip.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/tab_container.h"
#include "platform/gtk/window_icon.h"
#include "platform/gtk/x11_window.h"

namespace qovi::platform::gtk {

struct GtkWindows::Entry {
  GtkWindows* owner = nullptr;
  std::string label;
  GtkWindow* window = nullptr;  // owned by GTK's list of top-levels until destroyed
  // The child of the window, so it lives no longer than the window does.
  GtkWidget* container = nullptr;
  // Logical size last asked for: the answer of inner_size before mapping, and the pinned size of a
  // fixed window.
  LogicalSize requested;
  bool resizable = true;
  bool keep_above = false;
  std::optional<Point> pending_position;  // applied again once the window manager maps it
  // Empty until the first configure event, which only sets the starting point for detecting moves.
  std::optional<Point> last_position;
  WindowEventHandler handler;
};

namespace {

int logical_px(double value) {
  return static_cast<int>(std::lround(value));
}

// Scales before rounding, so fractions count: 100.3 at scale 2 gives 201, where rounding first
// would give 200.
int64_t physical_px(double logical, int scale) {
  return std::llround(logical * scale);
}

int scale_of(GtkWindow* window) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

Error not_found(const std::string& label) {
  return error("window not found: " + label);
}

// The size request is a minimum in GTK, and it sits on the container so that the title bar is not
// counted in it. A fixed window ignores min_size; a resizable one without min_size is left as it
// was.
void constrain(GtkWindows::Entry& e, std::optional<LogicalSize> min_size) {
  // A window that cannot be resized keeps exactly its inner size.
  if (!e.resizable) {
    gtk_widget_set_size_request(e.container, logical_px(e.requested.width),
                                logical_px(e.requested.height));
  } else if (min_size) {
    gtk_widget_set_size_request(e.container, logical_px(min_size->width),
                                logical_px(min_size->height));
  }
}

// Returns a reference the caller owns, or null when the display has no monitors. The surface's
// monitor is borrowed and needs an extra reference, while the list item already comes with one and
// is adopted.
GObjectPtr<GdkMonitor> monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface) {
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface)) {
      return GObjectPtr<GdkMonitor>(static_cast<GdkMonitor*>(g_object_ref(monitor)));
    }
  }
  // Without a surface, or with one on no known monitor, the first monitor stands in.
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return nullptr;
  return adopt(static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0)));
}

// X11 refuses windows beyond 32767 pixels a side; a page asking for more gets that.
double clamp_extent(double logical, int scale) {
  constexpr double kMaxPhysical = 32767;
  // Written as a negation because comparisons with NaN are false: NaN, 0 and -5 all become 1 here.
  // At scale 1, 40000 goes on to be cut to 32767.
  if (!(logical >= 1)) return 1;  // also NaN
  return std::min(logical, kMaxPhysical / scale);
}

// A window holding one web view (a popup, a tool window) hands the keyboard to it, so keys such
// as Escape reach the page as soon as the window shows.
void focus_single_child(GtkWidget* container) {
  GtkWidget* child = gtk_widget_get_first_child(container);
  // With several children there is no telling which should have the keyboard, so the focus stays
  // where it is.
  if (child && !gtk_widget_get_next_sibling(child)) gtk_widget_grab_focus(child);
}

// Shown where the web views have not painted yet, in place of the toolkit's grey. The colour is
// parsed and written back, so no other text reaches the style sheet.
void set_window_background(GtkWindow* window, const std::string& colour) {
  GdkRGBA rgba{};
  // A colour that does not parse leaves the theme's background in place.
  if (!gdk_rgba_parse(&rgba, colour.c_str())) return;
  GCharPtr text(gdk_rgba_to_string(&rgba));
  std::string css = std::string("window { background-color: ") + text.get() + "; }";
  GObjectPtr<GtkCssProvider> provider = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1);
  // Added to this window's own style context, so other windows keep their colours. The context
  // holds its own reference to the provider, which may therefore go out of scope here.
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

GtkWindows::GtkWindows(Runtime& runtime) : runtime_(runtime), icon_(load_window_icon()) {
  GdkDisplay* display = gdk_display_get_default();
  if (is_x11_display(display)) {
    // GTK 4 reports no moves; the window manager's ConfigureNotify does.
    xevent_handler_ = g_signal_connect(display, "xevent", G_CALLBACK(on_xevent), this);
  }
}

GtkWindows::~GtkWindows() {
  // The handler carries this object as its data, so it must not outlive it. The id is 0 where the
  // display is not X11.
  if (xevent_handler_) g_signal_handler_disconnect(gdk_display_get_default(), xevent_handler_);
  for (auto& e : entries_) {
    // Disconnecting first keeps on_destroy from running, which would erase from entries_ during
    // this loop. Windows closed this way therefore reach neither the destroy listener nor their
    // event handlers.
    g_signal_handlers_disconnect_by_data(e->window, e.get());
    gtk_window_destroy(e->window);
  }
}

// The pointer is good only until forget erases the entry; null means no such window.
GtkWindows::Entry* GtkWindows::find(const std::string& label) const {
  for (const auto& e : entries_) {
    if (e->label == label) return e.get();
  }
  return nullptr;
}

Result<GtkWindows::Entry*> GtkWindows::lookup(const std::string& label) const {
  if (Entry* e = find(label)) return e;
  return not_found(label);
}

Status GtkWindows::create(const WindowOptions& options) {
  if (find(options.label)) {
    return error("a window with label `" + options.label + "` already exists");
  }
  auto entry = std::make_unique<Entry>();
  // Stays valid after the move into entries_ below, because only the owning pointer moves and not
  // the Entry.
  Entry& e = *entry;
  e.owner = this;
  e.label = options.label;
  e.requested = options.inner_size;
  e.resizable = options.resizable;
  e.keep_above = options.always_on_top;
  e.window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(e.window, options.title.c_str());
  gtk_window_set_default_size(e.window, logical_px(e.requested.width),
                              logical_px(e.requested.height));
  gtk_window_set_resizable(e.window, options.resizable);
  gtk_window_set_decorated(e.window, options.decorated);
  if (options.background) set_window_background(e.window, *options.background);
  if (options.drag_strip_height > 0) attach_drag_strip(e.window, options.drag_strip_height);
  // The callback keeps a copy of the label rather than the Entry, so a late call for a closed
  // window finds nothing and does no harm. The new size is not passed on with the event.
  e.container = tab_container_new(
      [this, label = options.label](int, int) { post_event(label, WindowEvent::Resized); });
  constrain(e, options.min_size);
  gtk_window_set_child(e.window, e.container);

  // Connected before the window can be shown, so that the first map already reaches on_map.
  g_signal_connect(e.window, "destroy", G_CALLBACK(on_destroy), &e);
  g_signal_connect(e.window, "close-request", G_CALLBACK(on_close_request), &e);
  g_signal_connect(e.window, "notify::is-active", G_CALLBACK(on_active), &e);
  g_signal_connect(e.window, "notify::scale-factor", G_CALLBACK(on_scale), &e);
  g_signal_connect(e.window, "map", G_CALLBACK(on_map), &e);
  entries_.push_back(std::move(entry));

  // Realizing creates the surface without mapping it, so the hints and the icon are given before
  // the window first appears.
  gtk_widget_realize(GTK_WIDGET(e.window));
  x11_set_initial_hints(e.window, options.skip_taskbar, options.focused);
  x11_set_icon(e.window, icon_);
  if (options.visible) {
    if (options.focused) {
      // Presenting also asks for the focus; making the window visible only shows it.
      gtk_window_present(e.window);
    } else {
      gtk_widget_set_visible(GTK_WIDGET(e.window), TRUE);
    }
  }
  return {};
}

bool GtkWindows::exists(const std::string& label) const {
  return find(label) != nullptr;
}

std::vector<std::string> GtkWindows::labels() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e->label);
  return out;
}

Result<Size> GtkWindows::inner_size(const std::string& label) const {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  int scale = scale_of((*e)->window);
  GtkWidget* container = (*e)->container;
  // Until the window is mapped and laid out, its size is the one asked for.
  if (gtk_widget_get_mapped(container)) {
    // Widened before multiplying, so the product is computed in 64 bits.
    return Size{int64_t{gtk_widget_get_width(container)} * scale,
                int64_t{gtk_widget_get_height(container)} * scale};
  }
  return Size{physical_px((*e)->requested.width, scale),
              physical_px((*e)->requested.height, scale)};
}

Result<double> GtkWindows::scale_factor(const std::string& label) const {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  return static_cast<double>(scale_of((*e)->window));
}

Result<Point> GtkWindows::inner_position(const std::string& label) const {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  GtkWindow* window = (*e)->window;
  std::optional<Point> origin = x11_surface_origin(window);
  if (!origin) return error("the position of window " + label + " cannot be read");
  // The client area starts where the container does, past client-side shadows and title bar.
  double surface_x = 0;
  double surface_y = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &surface_x, &surface_y);
  double x = 0;
  double y = 0;
  gtk_widget_translate_coordinates((*e)->container, GTK_WIDGET(window), 0, 0, &x, &y);
  int scale = scale_of(window);
  // The origin is already physical, only the offsets are scaled. Origin (100, 50), surface offset
  // (14, 12), container offset (0, 37) and scale 2 give (100 + 28, 50 + 98) = (128, 148).
  return Point{origin->x + physical_px(surface_x + x, scale),
               origin->y + physical_px(surface_y + y, scale)};
}

// An unknown label is an error; a known window on a display without monitors is a success holding
// an empty optional.
Result<std::optional<Rect>> GtkWindows::monitor(const std::string& label) const {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  GObjectPtr<GdkMonitor> monitor = monitor_of((*e)->window);
  if (!monitor) return std::optional<Rect>{};
  GdkRectangle area{};
  // The work area is preferred where it can be read, otherwise the full monitor counts.
  if (auto workarea = x11_workarea(monitor.get())) {
    area = *workarea;
  } else {
    gdk_monitor_get_geometry(monitor.get(), &area);
  }
  // A 64-bit scale makes the products below 64-bit too: 1920 by 1080 at scale 2 becomes 3840 by
  // 2160.
  int64_t scale = gdk_monitor_get_scale_factor(monitor.get());
  return std::optional<Rect>{
      Rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale}};
}

Status GtkWindows::set_title(const std::string& label, const std::string& title) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  gtk_window_set_title((*e)->window, title.c_str());
  return {};
}

Status GtkWindows::set_position(const std::string& label, Point position) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  // A later call before mapping replaces the stored position, so on_map applies the last one.
  if (!gtk_widget_get_mapped(GTK_WIDGET((*e)->window))) (*e)->pending_position = position;
  x11_move((*e)->window, position);
  return {};
}

Status GtkWindows::set_inner_size(const std::string& label, LogicalSize size) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  int scale = scale_of((*e)->window);
  // Clamped before it is stored, so inner_size reports the clamped size too while the window is
  // unmapped.
  size = {clamp_extent(size.width, scale), clamp_extent(size.height, scale)};
  (*e)->requested = size;
  gtk_window_set_default_size((*e)->window, logical_px(size.width), logical_px(size.height));
  // A fixed window is pinned by its size request, which has to follow the new size. A resizable
  // one keeps the minimum given at creation.
  if (!(*e)->resizable) constrain(**e, std::nullopt);
  return {};
}

Status GtkWindows::show(const std::string& label) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  gtk_widget_set_visible(GTK_WIDGET((*e)->window), TRUE);
  focus_single_child((*e)->container);
  return {};
}

Status GtkWindows::hide(const std::string& label) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  gtk_widget_set_visible(GTK_WIDGET((*e)->window), FALSE);
  return {};
}

// This is GTK's visible flag, so a minimized or covered window still counts as visible.
Result<bool> GtkWindows::is_visible(const std::string& label) const {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET((*e)->window)));
}

Status GtkWindows::focus(const std::string& label) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  gtk_window_present((*e)->window);
  focus_single_child((*e)->container);
  return {};
}

Status GtkWindows::minimize(const std::string& label) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  gtk_window_minimize((*e)->window);
  return {};
}

// The Entry is freed during the destroy call, so e must not be used after it.
Status GtkWindows::close(const std::string& label) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  // The destroy handler drops the entry and its web views and reports Destroyed.
  gtk_window_destroy((*e)->window);
  return {};
}

bool GtkWindows::is_focused(const std::string& label) const {
  Entry* e = find(label);
  return e && gtk_window_is_active(e->window);
}

// An unknown label is ignored, and the handler is dropped with it.
void GtkWindows::set_event_handler(const std::string& label, WindowEventHandler handler) {
  if (Entry* e = find(label)) e->handler = std::move(handler);
}

GtkWidget* GtkWindows::container(const std::string& label) const {
  Entry* e = find(label);
  return e ? e->container : nullptr;
}

void GtkWindows::set_destroy_listener(std::function<void(const std::string&)> listener) {
  destroy_listener_ = std::move(listener);
}

// Events reach the handler from the main loop, never from inside the call that caused them.
void GtkWindows::post_event(const std::string& label, WindowEvent event) {
  // The label is looked up on delivery, since the window may have closed or changed its handler in
  // the meantime.
  runtime_.post_to_main([this, label, event] {
    Entry* e = find(label);
    if (!e || !e->handler) return;
    // A copy, so that a handler which closes its own window or sets another handler does not
    // destroy the function being run.
    WindowEventHandler handler = e->handler;
    handler(event);
  });
}

void GtkWindows::forget(Entry* entry) {
  // Must come before the erase: a signal emitted later in the window's teardown would otherwise
  // get a freed Entry.
  g_signal_handlers_disconnect_by_data(entry->window, entry);
  std::erase_if(entries_, [&](const auto& e) { return e.get() == entry; });
}

void GtkWindows::on_destroy(GtkWidget*, gpointer data) {
  auto* e = static_cast<Entry*>(data);
  GtkWindows* self = e->owner;
  // The label and handler are taken out first because forget frees the Entry.
  std::string label = e->label;
  WindowEventHandler handler = std::move(e->handler);
  self->forget(e);
  // By now exists is false and container is null for this label, so the listener must work from
  // the label alone.
  if (self->destroy_listener_) self->destroy_listener_(label);
  if (!handler) return;
  // The handler travels with the task; post_event would find no entry to take it from.
  self->runtime_.post_to_main([handler = std::move(handler)] { handler(WindowEvent::Destroyed); });
}

gboolean GtkWindows::on_close_request(GtkWindow*, gpointer data) {
  auto* e = static_cast<Entry*>(data);
  e->owner->post_event(e->label, WindowEvent::CloseRequested);
  return FALSE;
}

void GtkWindows::on_active(GObject*, GParamSpec*, gpointer data) {
  auto* e = static_cast<Entry*>(data);
  // Read now rather than on delivery, so quick changes of focus are reported one by one in order.
  bool active = gtk_window_is_active(e->window);
  e->owner->post_event(e->label, active ? WindowEvent::FocusGained : WindowEvent::FocusLost);
}

void GtkWindows::on_scale(GObject*, GParamSpec*, gpointer data) {
  auto* e = static_cast<Entry*>(data);
  e->owner->post_event(e->label, WindowEvent::ScaleFactorChanged);
}

// Runs at each mapping: keep-above is asked for again every time, while the exchange empties the
// pending position so that it is applied once.
void GtkWindows::on_map(GtkWidget*, gpointer data) {
  auto* e = static_cast<Entry*>(data);
  if (e->keep_above) x11_keep_above(e->window);
  if (auto position = std::exchange(e->pending_position, std::nullopt)) {
    x11_move(e->window, *position);
  }
}

gboolean GtkWindows::on_xevent(GdkDisplay*, gpointer xevent, gpointer data) {
  if (unsigned long xid = x11_configured_window(xevent)) {
    static_cast<GtkWindows*>(data)->on_configure(xid);
  }
  // FALSE lets GDK go on handling the event itself.
  return FALSE;
}

// Ids of windows not held here are ignored. Configure events also come for resizes, so positions
// are compared: a first (100, 50) is only recorded, a second (100, 50) is silent, and (120, 50)
// then posts Moved.
void GtkWindows::on_configure(unsigned long xid) {
  for (const auto& e : entries_) {
    if (x11_window_id(e->window) != xid) continue;
    auto position = inner_position(e->label);
    if (!position) return;
    bool moved = e->last_position && *e->last_position != *position;
    e->last_position = *position;
    if (moved) post_event(e->label, WindowEvent::Moved);
    return;
  }
}

}  // namespace qovi::platform::gtk
