#pragma once
// What the hooks of one tab share.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "url/url.h"

namespace qovi {

// The tab's last address, shared by the navigation and page-load hooks.
class LastUrl {
 public:
  explicit LastUrl(url::Url value) : value_(std::move(value)) {}
  url::Url get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(url::Url value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs f on the stored value under the lock, for a compare-and-store.
  template <class F>
  auto with(F f) {
    std::lock_guard lock(mutex_);
    return f(value_);
  }

 private:
  mutable std::mutex mutex_;
  url::Url value_;
};

struct TabHookState {
  std::string view_label;    // content-{win}-{id}
  std::string chrome_label;  // chrome-{win}: the target of every event of the tab
  int64_t tab_id = 0;
  std::shared_ptr<LastUrl> last_url;
  // Set at the first load start other than about:blank; read by the download hook.
  std::shared_ptr<std::atomic<bool>> page_started = std::make_shared<std::atomic<bool>>(false);
  bool is_private = false;
  // Names the windows the context script lets through (see new_window_gate.h).
  std::string gate_secret;
};

}  // namespace qovi
