#include "platform/gtk/gtk_webviews.h"

#include <algorithm>
#include <utility>

#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/bridge_script.h"
#include "platform/gtk/tab_container.h"
#include "platform/gtk/webview_entry.h"

namespace qovi::platform::gtk {

namespace {

using UserScriptPtr = Owned<WebKitUserScript, webkit_user_script_unref>;

constexpr std::string_view kAboutBlank = "about:blank";

Error not_found(const std::string& label) {
  return error("webview not found: " + label);
}

// Top frame only, at document start: the bridge first, then the caller's script. Frames get
// none: nothing of ours runs in a frame's isolated world, so no frame can post to its handler.
void add_document_start_script(WebKitUserContentManager* content, std::string_view source,
                               const char* world = nullptr) {
  std::string text(source);
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto start = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  UserScriptPtr script(
      world ? webkit_user_script_new_for_world(text.c_str(), frames, start, world, nullptr, nullptr)
            : webkit_user_script_new(text.c_str(), frames, start, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

// Only own pages get the bridge: a tab, whatever it shows, has no message handler to post to,
// so no web page can reach a command, even by racing a navigation to an own address.
// What the view shows until its page paints (WebKit's default is white).
void set_view_background(WebKitWebView* view, const std::string& colour) {
  GdkRGBA rgba{};
  if (gdk_rgba_parse(&rgba, colour.c_str())) webkit_web_view_set_background_color(view, &rgba);
}

// Where GL is software only, compositing costs an own page's process about 50 MiB and a quarter
// of its start; own pages need none of it. Tabs keep it: some sites render wrongly without.
void paint_without_compositing(WebKitWebView* view) {
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

GObjectPtr<WebKitUserContentManager> content_for(const WebViewOptions& options) {
  auto content = adopt(webkit_user_content_manager_new());
  if (!options.page.empty()) {
    std::string handler(kBridgeHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content.get(), handler.c_str(), nullptr);
    add_document_start_script(content.get(), kBridgeScript);
  }
  if (!options.init_script.empty()) add_document_start_script(content.get(), options.init_script);
  // Tabs: a handler only scripts of the isolated world can post to.
  if (options.page.empty() && options.hooks.isolated_message) {
    webkit_user_content_manager_register_script_message_handler(content.get(), kIsolatedHandlerName,
                                                                kIsolatedWorldName);
    if (!options.isolated_init_script.empty()) {
      add_document_start_script(content.get(), options.isolated_init_script, kIsolatedWorldName);
    }
  }
  return content;
}

}  // namespace

GtkWebViews::GtkWebViews(Runtime& runtime, GtkWindows& windows, SessionFactory new_session)
    : runtime_(runtime),
      windows_(windows),
      new_session_(std::move(new_session)),
      downloads_(runtime, [this](WebKitWebView* view) { return download_hooks_of(view); }),
      persistent_(make_session(false)) {
  windows_.set_destroy_listener([this](const std::string& label) { drop_window(label); });
}

GtkWebViews::~GtkWebViews() {
  windows_.set_destroy_listener(nullptr);
  for (auto& e : entries_) disconnect_webview_signals(*e);
  for (auto* session : {persistent_.get(), ephemeral_.get()}) {
    if (session) g_signal_handlers_disconnect_by_data(session, &downloads_);
  }
}

// Every session, the renewed private ones too, goes through here and gets the download hook.
GObjectPtr<WebKitNetworkSession> GtkWebViews::make_session(bool ephemeral) {
  GObjectPtr<WebKitNetworkSession> session = new_session_(ephemeral);
  downloads_.watch(session.get());
  return session;
}

std::optional<DownloadHooks> GtkWebViews::download_hooks_of(WebKitWebView* view) const {
  for (const auto& e : entries_) {
    if (e->view.get() != view) continue;
    if (e->hooks.download.request) return e->hooks.download;
    if (e->own && download_route_) return DownloadHooks{download_route_, nullptr, nullptr};
    return std::nullopt;
  }
  return std::nullopt;
}

void GtkWebViews::set_download_route(DownloadRoute route) {
  download_route_ = std::move(route);
}

WebViewEntry* GtkWebViews::find(const std::string& label) const {
  for (const auto& e : entries_) {
    if (e->label == label) return e.get();
  }
  return nullptr;
}

Result<WebViewEntry*> GtkWebViews::lookup(const std::string& label) const {
  if (WebViewEntry* e = find(label)) return e;
  return not_found(label);
}

WebKitNetworkSession* GtkWebViews::session_for(const WebViewOptions& options) {
  // Own pages keep one session, so their local storage is shared even in private windows.
  if (!options.page.empty() || !options.private_session) return persistent_.get();
  if (!ephemeral_) ephemeral_ = make_session(true);
  return ephemeral_.get();
}

// Private data lives as long as some private tab does: the next private tab starts afresh.
void GtkWebViews::forget_private_session_when_unused() {
  if (!ephemeral_) return;
  for (const auto& e : entries_) {
    if (e->private_session) return;
  }
  ephemeral_.reset();
}

Status GtkWebViews::add(const std::string& window_label, const WebViewOptions& options) {
  if (!windows_.container(window_label)) return error("window not found: " + window_label);
  if (find(options.label)) {
    return error("a webview with label `" + options.label + "` already exists");
  }
  if (options.page.empty() == options.url.empty()) {
    return error("a webview needs either a page or an address");
  }
  auto entry = std::make_unique<WebViewEntry>();
  WebViewEntry& e = *entry;
  e.owner = this;
  e.label = options.label;
  e.window = window_label;
  e.own = !options.page.empty();
  e.private_session = !e.own && options.private_session;
  e.bounds = options.bounds;
  e.fill = options.fill_window;
  e.hooks = options.hooks;
  e.content = content_for(options);
  e.view = retain(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session_for(options),
                                   "user-content-manager", e.content.get(), nullptr)));
  if (e.own) mark_own_view(e.view.get());
  if (e.own && software_gl_) paint_without_compositing(e.view.get());
  if (options.background) set_view_background(e.view.get(), *options.background);
  if (!e.own) {
    // The tab's context script gates window.open itself; WebKit's blocker would hide requests.
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(e.view.get()), TRUE);
  }
  connect_webview_signals(e);
  entries_.push_back(std::move(entry));
  place(e);
  std::string address = e.own ? own_page_uri(options.page) : options.url;
  webkit_web_view_load_uri(e.view.get(), address.c_str());
  return {};
}

bool GtkWebViews::exists(const std::string& label) const {
  return find(label) != nullptr;
}

std::vector<std::string> GtkWebViews::labels() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e->label);
  return out;
}

void GtkWebViews::place(WebViewEntry& e) {
  GtkWidget* container = windows_.container(e.window);
  if (!container) return;
  if (e.fill) {
    tab_container_fill(container, GTK_WIDGET(e.view.get()));
    return;
  }
  double scale = gtk_widget_get_scale_factor(container);
  LogicalRect logical{
      static_cast<double>(e.bounds.x) / scale, static_cast<double>(e.bounds.y) / scale,
      static_cast<double>(e.bounds.width) / scale, static_cast<double>(e.bounds.height) / scale};
  tab_container_place(container, GTK_WIDGET(e.view.get()), logical);
}

Status GtkWebViews::set_bounds(const std::string& label, Rect bounds) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  (*e)->bounds = bounds;
  place(**e);
  return {};
}

Status GtkWebViews::set_position(const std::string& label, Point position) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  (*e)->bounds.x = position.x;
  (*e)->bounds.y = position.y;
  place(**e);
  return {};
}

Status GtkWebViews::navigate(const std::string& label, const std::string& url,
                             const std::optional<std::string>& referer) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  auto request = adopt(webkit_uri_request_new(url.c_str()));
  if (referer) {
    // Only requests of the HTTP family have headers.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request.get())) {
      soup_message_headers_replace(headers, "Referer", referer->c_str());
    }
  }
  webkit_web_view_load_request((*e)->view.get(), request.get());
  return {};
}

Status GtkWebViews::evaluate(const std::string& label, const std::string& script) {
  return evaluate_in(label, script, nullptr);
}

Status GtkWebViews::evaluate_isolated(const std::string& label, const std::string& script) {
  return evaluate_in(label, script, kIsolatedWorldName);
}

Status GtkWebViews::evaluate_in(const std::string& label, const std::string& script,
                                const char* world) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  webkit_web_view_evaluate_javascript((*e)->view.get(), script.c_str(),
                                      static_cast<gssize>(script.size()), world, nullptr, nullptr,
                                      nullptr, nullptr);
  return {};
}

Status GtkWebViews::set_zoom(const std::string& label, double factor) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  webkit_web_view_set_zoom_level((*e)->view.get(), factor);
  return {};
}

Status GtkWebViews::focus(const std::string& label) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  gtk_widget_grab_focus(GTK_WIDGET((*e)->view.get()));
  return {};
}

Result<std::string> GtkWebViews::url(const std::string& label) const {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  // Before its first commit a view shows the engine's empty document.
  if ((*e)->committed.empty()) return std::string(kAboutBlank);
  return (*e)->committed;
}

Status GtkWebViews::close(const std::string& label) {
  auto e = lookup(label);
  if (!e) return Error{e.error()};
  drop(*e);
  return {};
}

bool GtkWebViews::is_own_view(const std::string& label) const {
  WebViewEntry* e = find(label);
  return e && e->own;
}

void GtkWebViews::deliver_event(const std::string& label, std::string script) {
  WebViewEntry* e = find(label);
  if (!e) return;
  if (!e->ready) {
    // A page that never loads must not hoard events without end.
    constexpr size_t kMaxWaiting = 256;
    if (e->waiting_events.size() < kMaxWaiting) e->waiting_events.push_back(std::move(script));
    return;
  }
  (void)evaluate(label, script);
}

void GtkWebViews::page_ready(WebViewEntry& entry) {
  entry.ready = true;
  std::vector<std::string> waiting = std::exchange(entry.waiting_events, {});
  for (const std::string& script : waiting) (void)evaluate(entry.label, script);
}

bool GtkWebViews::shows_own_page(const std::string& label) const {
  WebViewEntry* e = find(label);
  return e && is_own_page_uri(e->committed);
}

void GtkWebViews::set_message_sink(MessageSink sink) {
  sink_ = std::move(sink);
}

void GtkWebViews::deliver_message(const WebViewEntry& entry, const std::string& message,
                                  ScriptReplyPtr reply) const {
  if (sink_) sink_(entry.label, message, std::move(reply));
}

void GtkWebViews::drop(WebViewEntry* entry) {
  disconnect_webview_signals(*entry);
  if (GtkWidget* container = windows_.container(entry->window)) {
    tab_container_remove(container, GTK_WIDGET(entry->view.get()));
  }
  // The view may be inside one of its own signals: let it go once the loop is back.
  auto leftovers = std::make_shared<std::unique_ptr<WebViewEntry>>();
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const auto& e) { return e.get() == entry; });
  if (it == entries_.end()) return;
  *leftovers = std::move(*it);
  entries_.erase(it);
  forget_private_session_when_unused();
  runtime_.post_to_main([leftovers] { leftovers->reset(); });
}

void GtkWebViews::drop_window(const std::string& window_label) {
  std::vector<WebViewEntry*> doomed;
  for (const auto& e : entries_) {
    if (e->window == window_label) doomed.push_back(e.get());
  }
  for (WebViewEntry* e : doomed) drop(e);
}

}  // namespace qovi::platform::gtk
