// The engine's signals of a web view, turned into the tab hooks and the bridge's messages.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/bridge_script.h"
#include "platform/gtk/gtk_webviews.h"
#include "platform/gtk/webview_entry.h"

namespace qovi::platform::gtk {

namespace {

std::string text_or_empty(const char* text) {
  return text ? text : "";
}

std::string navigation_uri(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  return text_or_empty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
}

// Own pages stay on the embedded files; about: documents (empty frames) are harmless.
bool own_view_may_go(const std::string& uri) {
  return is_own_page_uri(uri) || uri.starts_with("about:");
}

// Tabs never show an own page, in their document or in a frame: a web page must not be able to
// stand in an own page's place.
bool tab_may_go(const std::string& uri) {
  return g_ascii_strncasecmp(uri.c_str(), "qovi:", 5) != 0;
}

// An own page saves a file it made (the favourites export) through an in-memory address.
bool own_view_saves(const std::string& uri) {
  return g_ascii_strncasecmp(uri.c_str(), "blob:", 5) == 0 ||
         g_ascii_strncasecmp(uri.c_str(), "data:", 5) == 0;
}

gboolean refuse(WebKitPolicyDecision* decision) {
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* e = static_cast<WebViewEntry*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (e->own) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return refuse(decision);
    std::string uri = navigation_uri(decision);
    if (own_view_saves(uri)) {
      // Saved as a file, never shown: the view stays on its page.
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return own_view_may_go(uri) ? FALSE : refuse(decision);
  }
  // New windows are reported by "create"; frame navigations come here with the document's,
  // and WebKit gives no way to tell them apart, so the hook sees every one.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  std::string uri = navigation_uri(decision);
  if (!tab_may_go(uri)) return refuse(decision);
  if (!e->hooks.navigation) return FALSE;
  auto hook = e->hooks.navigation;  // the hook may close the view
  return hook(uri) ? FALSE : refuse(decision);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* e = static_cast<WebViewEntry*>(data);
  std::string uri = text_or_empty(webkit_web_view_get_uri(view));
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      e->provisional = true;
      return;
    case WEBKIT_LOAD_REDIRECTED:
      return;
    case WEBKIT_LOAD_COMMITTED: {
      e->provisional = false;
      e->committed = uri;
      e->ready = false;  // a new document: events wait until it has loaded
      if (auto hook = e->hooks.page_load) hook(LoadEvent::Started, uri);
      return;
    }
    case WEBKIT_LOAD_FINISHED: {
      e->provisional = false;
      if (e->own) e->owner->page_ready(*e);
      if (auto hook = e->hooks.page_load) hook(LoadEvent::Finished, uri);
      return;
    }
  }
}

// After the commit, an address change is a navigation inside the same document.
void on_uri(GObject*, GParamSpec*, gpointer data) {
  auto* e = static_cast<WebViewEntry*>(data);
  if (e->provisional || e->committed.empty()) return;
  e->committed = text_or_empty(webkit_web_view_get_uri(e->view.get()));
}

void on_title(GObject*, GParamSpec*, gpointer data) {
  auto* e = static_cast<WebViewEntry*>(data);
  if (auto hook = e->hooks.title) hook(text_or_empty(webkit_web_view_get_title(e->view.get())));
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // own pages show no native menu
}

void forget_probe_signals(PopupProbe& probe) {
  g_signal_handlers_disconnect_by_data(probe.view.get(), &probe);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_window_properties(probe.view.get()),
                                       &probe);
  if (probe.feature_source) g_source_remove(std::exchange(probe.feature_source, 0));
}

void drop_probe(PopupProbe* probe) {
  forget_probe_signals(*probe);
  auto& popups = probe->opener->popups;
  std::erase_if(popups, [&](const auto& p) { return p.get() == probe; });
}

gboolean on_probe_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType,
                         gpointer) {
  return refuse(decision);  // the probe never loads anything
}

void on_probe_ready(WebKitWebView*, gpointer data) {
  auto* probe = static_cast<PopupProbe*>(data);
  NewWindowRequest request{probe->url, probe->has_size, probe->frame_name, probe->user_gesture};
  auto hook = probe->opener->hooks.new_window;
  drop_probe(probe);
  if (hook) hook(request);
}

// WebKit first sets the geometry from the window features alone, right after "create"; later it
// fills the missing parts from the opener's frame. Only that first setting says what was passed.
void on_probe_geometry(GObject* properties, GParamSpec*, gpointer data) {
  auto* probe = static_cast<PopupProbe*>(data);
  if (!probe->reading_features) return;
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(WEBKIT_WINDOW_PROPERTIES(properties), &geometry);
  probe->has_size = geometry.width > 0 || geometry.height > 0;
}

// Runs before any message of the web process can reach the main loop again.
gboolean end_feature_reading(gpointer data) {
  auto* probe = static_cast<PopupProbe*>(data);
  probe->reading_features = false;
  probe->feature_source = 0;
  return G_SOURCE_REMOVE;
}

// The page asked for a window: a throwaway related view learns its features (WebKit sets them
// on the new view after this returns), reports them and is dropped; no window ever opens.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto* e = static_cast<WebViewEntry*>(data);
  if (e->own || !e->hooks.new_window) return nullptr;
  auto probe = std::make_unique<PopupProbe>();
  probe->opener = e;
  probe->url =
      text_or_empty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  probe->frame_name = text_or_empty(webkit_navigation_action_get_frame_name(action));
  probe->user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  probe->view =
      retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, nullptr)));
  g_signal_connect(probe->view.get(), "decide-policy", G_CALLBACK(on_probe_policy), probe.get());
  g_signal_connect(probe->view.get(), "ready-to-show", G_CALLBACK(on_probe_ready), probe.get());
  g_signal_connect(webkit_web_view_get_window_properties(probe->view.get()), "notify::geometry",
                   G_CALLBACK(on_probe_geometry), probe.get());
  probe->reading_features = true;
  probe->feature_source =
      g_idle_add_full(G_PRIORITY_HIGH, end_feature_reading, probe.get(), nullptr);
  GtkWidget* widget = GTK_WIDGET(probe->view.get());
  e->popups.push_back(std::move(probe));
  return widget;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* e = static_cast<WebViewEntry*>(data);
  std::string message;
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    message = text_or_empty(text.get());
  }
  webkit_script_message_reply_ref(reply);
  e->owner->deliver_message(*e, message, ScriptReplyPtr(reply));
  return TRUE;
}

void on_isolated_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* e = static_cast<WebViewEntry*>(data);
  if (!jsc_value_is_string(value) || !e->hooks.isolated_message) return;
  GCharPtr text(jsc_value_to_string(value));
  e->hooks.isolated_message(text_or_empty(text.get()));
}

}  // namespace

void connect_webview_signals(WebViewEntry& e) {
  WebKitWebView* view = e.view.get();
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &e);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &e);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri), &e);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &e);
  if (e.own) g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), &e);
  if (e.hooks.title) g_signal_connect(view, "notify::title", G_CALLBACK(on_title), &e);
  std::string signal = "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
  g_signal_connect(e.content.get(), signal.c_str(), G_CALLBACK(on_message), &e);
  if (!e.own && e.hooks.isolated_message) {
    std::string isolated = "script-message-received::" + std::string(kIsolatedHandlerName);
    g_signal_connect(e.content.get(), isolated.c_str(), G_CALLBACK(on_isolated_message), &e);
  }
}

void disconnect_webview_signals(WebViewEntry& e) {
  g_signal_handlers_disconnect_by_data(e.view.get(), &e);
  g_signal_handlers_disconnect_by_data(e.content.get(), &e);
  for (auto& probe : e.popups) forget_probe_signals(*probe);
  e.popups.clear();
}

}  // namespace qovi::platform::gtk
