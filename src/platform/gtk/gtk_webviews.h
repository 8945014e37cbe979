#pragma once
// WebKit web views by label, each a child of a window's tab container.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_windows.h"
#include "platform/gtk/software_gl.h"
#include "platform/gtk/web_process_filter.h"
#include "platform/gtk/webview_downloads.h"
#include "platform/runtime.h"
#include "platform/webviews.h"

namespace qovi::platform::gtk {

struct WebViewEntry;

// A bridge message from a page: the caller's label, the message text and the reply to send.
using ScriptReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using MessageSink =
    std::function<void(const std::string& label, const std::string& message, ScriptReplyPtr reply)>;

// Makes a network session: the persistent one, or an ephemeral one. The web views add the
// download hook to each.
using SessionFactory = std::function<GObjectPtr<WebKitNetworkSession>(bool ephemeral)>;

class GtkWebViews final : public WebViews {
 public:
  // Own pages and ordinary tabs use the persistent session; private tabs share an ephemeral one
  // until the last of them closes.
  GtkWebViews(Runtime& runtime, GtkWindows& windows, SessionFactory new_session);
  ~GtkWebViews() override;

  Status add(const std::string& window_label, const WebViewOptions& options) override;
  bool exists(const std::string& label) const override;
  std::vector<std::string> labels() const override;

  Status set_bounds(const std::string& label, Rect bounds) override;
  Status set_position(const std::string& label, Point position) override;
  Status navigate(const std::string& label, const std::string& url,
                  const std::optional<std::string>& referer = std::nullopt) override;
  Status evaluate(const std::string& label, const std::string& script) override;
  Status evaluate_isolated(const std::string& label, const std::string& script) override;
  Status set_zoom(const std::string& label, double factor) override;
  Status focus(const std::string& label) override;
  Result<std::string> url(const std::string& label) const override;
  Status close(const std::string& label) override;
  void set_download_route(DownloadRoute route) override;
  void set_request_filter(const RequestFilter& filter) override { filter_.set(filter); }
  void set_request_filter_on(bool on) override { filter_.set_on(on); }

  // Whether the committed document of the view is one of the embedded pages.
  bool shows_own_page(const std::string& label) const;
  // Whether the view was made for an own page (it may still be loading it).
  bool is_own_view(const std::string& label) const;
  // Runs an event's dispatch script in an own page, or keeps it until the page has loaded.
  void deliver_event(const std::string& label, std::string script);
  // The own page's document has loaded: the events that waited for it go in, in order.
  void page_ready(WebViewEntry& entry);
  void set_message_sink(MessageSink sink);
  void deliver_message(const WebViewEntry& entry, const std::string& message,
                       ScriptReplyPtr reply) const;

 private:
  WebViewEntry* find(const std::string& label) const;
  Result<WebViewEntry*> lookup(const std::string& label) const;
  Status evaluate_in(const std::string& label, const std::string& script, const char* world);
  WebKitNetworkSession* session_for(const WebViewOptions& options);
  GObjectPtr<WebKitNetworkSession> make_session(bool ephemeral);
  std::optional<DownloadHooks> download_hooks_of(WebKitWebView* view) const;
  void forget_private_session_when_unused();
  void place(WebViewEntry& entry);
  void drop(WebViewEntry* entry);
  void drop_window(const std::string& window_label);

  Runtime& runtime_;
  GtkWindows& windows_;
  SessionFactory new_session_;
  DownloadRoute download_route_;
  WebViewDownloads downloads_;
  GObjectPtr<WebKitNetworkSession> persistent_;
  GObjectPtr<WebKitNetworkSession> ephemeral_;
  std::vector<std::unique_ptr<WebViewEntry>> entries_;
  MessageSink sink_;
  WebProcessFilter filter_{webkit_web_context_get_default()};
  // Own pages then draw without compositing: see paint_without_compositing.
  bool software_gl_ = only_software_gl();
};

}  // namespace qovi::platform::gtk
