#pragma once
// What the back end keeps per web view, shared by the registry and the signal handlers.
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "platform/geometry.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/webviews.h"

namespace qovi::platform::gtk {

class GtkWebViews;
struct WebViewEntry;

// A related view that only reads the features of a window.open, then goes away.
struct PopupProbe {
  WebViewEntry* opener = nullptr;
  std::string url;
  std::string frame_name;
  bool user_gesture = false;
  GObjectPtr<WebKitWebView> view;
  bool reading_features = false;
  bool has_size = false;
  guint feature_source = 0;
};

struct WebViewEntry {
  GtkWebViews* owner = nullptr;
  std::string label;
  std::string window;
  bool own = false;  // shows an embedded page and must stay on it
  bool private_session = false;
  GObjectPtr<WebKitUserContentManager> content;
  GObjectPtr<WebKitWebView> view;
  Rect bounds;
  bool fill = false;  // takes the whole window, whatever its size
  TabHooks hooks;
  // The committed address; WebKit's "uri" also names a load that has not committed yet.
  std::string committed;
  bool provisional = false;
  // An own page receives events once its document has loaded; until then they wait here.
  bool ready = false;
  std::vector<std::string> waiting_events;
  std::vector<std::unique_ptr<PopupProbe>> popups;
};

// The script world of the browser's own scripts in tabs, and the handler only it can post to.
inline constexpr const char* kIsolatedWorldName = "qovi-isolated";
inline constexpr const char* kIsolatedHandlerName = "qoviIsolated";

// Connects the engine's signals of a new view to its entry.
void connect_webview_signals(WebViewEntry& entry);
void disconnect_webview_signals(WebViewEntry& entry);

}  // namespace qovi::platform::gtk
