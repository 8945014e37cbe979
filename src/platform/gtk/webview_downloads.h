#pragma once
// Downloads of the web views: the sessions' download-started mapped to the view that began it,
// and its destination, progress and end handed to that view's download hooks.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <webkit/webkit.h>

#include "platform/runtime.h"
#include "platform/webviews.h"

namespace qovi::platform::gtk {

struct DownloadTrack;

class WebViewDownloads {
 public:
  // The hooks of the view that began a download; none when no view of ours did.
  using HooksOf = std::function<std::optional<DownloadHooks>(WebKitWebView* view)>;

  WebViewDownloads(Runtime& runtime, HooksOf hooks_of);
  ~WebViewDownloads();
  WebViewDownloads(const WebViewDownloads&) = delete;
  WebViewDownloads& operator=(const WebViewDownloads&) = delete;

  // Every session goes through here, so none can save a file without the hooks.
  void watch(WebKitNetworkSession* session);
  void started(WebKitDownload* download);
  void forget(DownloadTrack* track);

 private:
  Runtime& runtime_;
  HooksOf hooks_of_;
  uint64_t last_key_ = 0;
  std::vector<std::unique_ptr<DownloadTrack>> tracks_;
};

}  // namespace qovi::platform::gtk
