#pragma once
// Web views by label, children of a window placed at physical-pixel bounds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/result.h"

namespace qovi::platform {

enum class LoadEvent { Started, Finished };

struct NewWindowRequest {
  std::string url;
  bool has_size = false;      // the page passed a width or a height
  std::string frame_name;     // the name the page gave the new window
  bool user_gesture = false;  // the engine saw a user's press behind the request
};

// A download the engine starts for a view. The key names it until its end.
struct DownloadRequest {
  uint64_t key = 0;
  std::string url;
  std::string suggested_name;  // from the server or the page: may be empty, or anything at all
};

struct DownloadEnd {
  uint64_t key = 0;
  std::string url;
  std::optional<std::filesystem::path> path;  // where the file was to be saved, when known
  bool success = false;                       // false for a failed or cancelled download
};

// Where a download is saved; none refuses it.
using DownloadRoute = std::function<std::optional<std::filesystem::path>(const DownloadRequest&)>;

struct DownloadHooks {
  DownloadRoute request;
  // The bytes received so far. The file in progress carries another name until the end.
  std::function<void(uint64_t key, uint64_t received)> received;
  std::function<void(const DownloadEnd& end)> end;
};

// The per-tab hooks, all called on the main thread. Hooks left empty are not attached.
struct TabHooks {
  // Asked before each navigation of the document, and of its frames where the engine cannot tell
  // them apart; true lets it proceed.
  std::function<bool(const std::string& url)> navigation;
  // Started is the commit of a new document; Finished the end of its load.
  std::function<void(LoadEvent event, const std::string& url)> page_load;
  // The engine never opens a window of its own: the request is only reported.
  std::function<void(const NewWindowRequest& request)> new_window;
  std::function<void(const std::string& title)> title;
  // A message posted by a script of the isolated world (see evaluate_isolated). Pages cannot
  // post to it: the handler exists only in that world.
  std::function<void(const std::string& message)> isolated_message;
  // Called for downloads of the view even after it has closed. Without a request hook, the
  // view's downloads take the route of set_download_route.
  DownloadHooks download;
};

struct WebViewOptions {
  std::string label;
  // Exactly one of the two: an embedded asset (own page) or an address.
  std::string page;
  std::string url;
  // Runs in the main frame at the start of every document, before the page's own scripts.
  std::string init_script;
  // The same in the isolated world (tabs only), which alone may post to isolated_message.
  std::string isolated_init_script;
  // An ephemeral session (private tabs); own pages always use the default session.
  bool private_session = false;
  // The view takes the whole client area and follows its resizes; bounds are then ignored.
  bool fill_window = false;
  Rect bounds;
  // "#rrggbb": what the view shows before its page paints.
  std::optional<std::string> background;
  TabHooks hooks;
};

// Sub-resource filtering of tabs, done in their web processes; own pages are never filtered.
struct RequestFilter {
  // The engine's image file, mapped read-only by each web process from its start; the image
  // begins image_offset bytes in. Empty: nothing is filtered.
  std::filesystem::path image_file;
  std::size_t image_offset = 0;
  bool on = true;
};

class WebViews {
 public:
  virtual ~WebViews() = default;

  virtual Status add(const std::string& window_label, const WebViewOptions& options) = 0;
  virtual bool exists(const std::string& label) const = 0;
  // Every web view of the application, in creation order.
  virtual std::vector<std::string> labels() const = 0;

  virtual Status set_bounds(const std::string& label, Rect bounds) = 0;
  // Moves the view and keeps its size.
  virtual Status set_position(const std::string& label, Point position) = 0;
  // The first request carries the Referer when one is given.
  virtual Status navigate(const std::string& label, const std::string& url,
                          const std::optional<std::string>& referer = std::nullopt) = 0;
  // Runs a script in the main frame; not awaited, its result and errors are dropped.
  virtual Status evaluate(const std::string& label, const std::string& script) = 0;
  // The same in the browser's isolated script world: it shares the page's document but not its
  // globals, and it alone may post to the isolated_message hook
  // (window.webkit.messageHandlers.qoviIsolated.postMessage(text)).
  virtual Status evaluate_isolated(const std::string& label, const std::string& script) = 0;
  virtual Status set_zoom(const std::string& label, double factor) = 0;
  // Gives the view the keyboard focus within its window.
  virtual Status focus(const std::string& label) = 0;
  // The committed address.
  virtual Result<std::string> url(const std::string& label) const = 0;
  virtual Status close(const std::string& label) = 0;
  // Where downloads of views without a download hook (own pages) go; without one, refused.
  virtual void set_download_route(DownloadRoute route) = 0;
  // Given before the first view exists, so that every web process starts with it.
  virtual void set_request_filter(const RequestFilter& filter) = 0;
  // The switch, for running web processes and those still to come.
  virtual void set_request_filter_on(bool on) = 0;
};

}  // namespace qovi::platform
