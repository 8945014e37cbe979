#include "platform/gtk/webview_downloads.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/gtk/gobject_ptr.h"

namespace qovi::platform::gtk {

struct DownloadTrack {
  WebViewDownloads* owner = nullptr;
  uint64_t key = 0;
  DownloadHooks hooks;
  GObjectPtr<WebKitDownload> download;
  std::string url;
  bool accepted = false;  // the hook chose a destination
  bool created = false;   // the engine created the file at the destination
  bool failed = false;
};

namespace {

std::string request_uri(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* track = static_cast<DownloadTrack*>(data);
  DownloadRequest request{track->key, track->url, suggested ? suggested : ""};
  std::optional<std::filesystem::path> destination = track->hooks.request(request);
  if (!destination) {
    webkit_download_cancel(download);
    return TRUE;
  }
  track->accepted = true;
  // The name was chosen free; should another file appear there meanwhile, it is not replaced.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, destination->c_str());
  return TRUE;
}

void on_created_destination(WebKitDownload*, gchar*, gpointer data) {
  static_cast<DownloadTrack*>(data)->created = true;
}

void on_received(WebKitDownload* download, guint64, gpointer data) {
  auto* track = static_cast<DownloadTrack*>(data);
  if (track->accepted && track->hooks.received) {
    track->hooks.received(track->key, webkit_download_get_received_data_length(download));
  }
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
  static_cast<DownloadTrack*>(data)->failed = true;
}

// The engine counts a connection closed before the announced length as a success.
bool cut_short(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (!response) return false;
  guint64 expected = webkit_uri_response_get_content_length(response);
  if (expected == 0) return false;
  // An encoded body's length says nothing of the bytes it decodes to.
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* encoding =
      headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  if (encoding && g_ascii_strcasecmp(encoding, "identity") != 0) return false;
  return webkit_download_get_received_data_length(download) < expected;
}

// "failed" comes first when the download did not succeed; "finished" always ends it.
void on_finished(WebKitDownload* download, gpointer data) {
  auto* track = static_cast<DownloadTrack*>(data);
  if (!track->failed && cut_short(download)) track->failed = true;
  DownloadEnd end{track->key, track->url, std::nullopt, !track->failed};
  if (const char* destination = webkit_download_get_destination(download)) {
    end.path = std::filesystem::path(destination);
  }
  // What a failed download left under the final name is only a part of the file.
  if (track->failed && track->created && end.path) g_unlink(end.path->c_str());
  auto hooks = std::move(track->hooks);
  bool accepted = track->accepted;
  track->owner->forget(track);
  if (accepted && hooks.end) hooks.end(end);
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  static_cast<WebViewDownloads*>(data)->started(download);
}

}  // namespace

WebViewDownloads::WebViewDownloads(Runtime& runtime, HooksOf hooks_of)
    : runtime_(runtime), hooks_of_(std::move(hooks_of)) {}

WebViewDownloads::~WebViewDownloads() {
  for (auto& track : tracks_)
    g_signal_handlers_disconnect_by_data(track->download.get(), track.get());
}

void WebViewDownloads::watch(WebKitNetworkSession* session) {
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), this);
}

void WebViewDownloads::started(WebKitDownload* download) {
  std::optional<DownloadHooks> hooks = hooks_of_(webkit_download_get_web_view(download));
  if (!hooks || !hooks->request) {
    webkit_download_cancel(download);
    return;
  }
  auto track = std::make_unique<DownloadTrack>();
  track->owner = this;
  track->key = ++last_key_;
  track->hooks = std::move(*hooks);
  track->download = GObjectPtr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download)));
  track->url = request_uri(download);
  DownloadTrack* t = track.get();
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), t);
  g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), t);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received), t);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), t);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), t);
  tracks_.push_back(std::move(track));
}

void WebViewDownloads::forget(DownloadTrack* track) {
  g_signal_handlers_disconnect_by_data(track->download.get(), track);
  auto it =
      std::find_if(tracks_.begin(), tracks_.end(), [&](const auto& t) { return t.get() == track; });
  if (it == tracks_.end()) return;
  // The download is inside its own signal: let it go once the loop is back.
  auto leftover = std::make_shared<std::unique_ptr<DownloadTrack>>(std::move(*it));
  tracks_.erase(it);
  runtime_.post_to_main([leftover] { leftover->reset(); });
}

}  // namespace qovi::platform::gtk
