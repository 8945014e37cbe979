#pragma once
// The run's bookkeeping of browser windows, tabs and popups. The windows and web views themselves
// belong to the platform. Each map has its own lock, held for one lookup or one insertion.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "shell/focus_order.h"

namespace qovi {

struct PendingFavorite {
  uint64_t win = 0;
  std::string url;
  std::string title;
};

// A value behind its own mutex.
template <class T>
class Guarded {
 public:
  explicit Guarded(T value = T{}) : value_(std::move(value)) {}
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Returns the value and leaves the default in its place.
  T take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, T{});
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

class WinState {
 public:
  // Fetch-and-add: the value before the addition is the new window's number.
  uint64_t next_window_number() { return window_counter.fetch_add(1); }

  void set_private(uint64_t win, bool is_private);
  bool is_private(uint64_t win) const;  // false for an unknown number
  void set_active_tab(uint64_t win, int64_t id);
  std::optional<int64_t> active_tab_of(uint64_t win) const;

  std::atomic<uint64_t> window_counter{0};
  std::atomic<uint64_t> fav_menu_owner{0};
  std::atomic<uint64_t> nav_menu_owner{0};
  std::atomic<uint64_t> nav_menu_opened_ms{0};
  Guarded<std::string> nav_menu_data{"{}"};
  Guarded<std::optional<PendingFavorite>> pending_favorite;
  FocusOrder focus;

 private:
  mutable std::mutex private_mutex_;
  std::map<uint64_t, bool> private_windows_;
  mutable std::mutex active_mutex_;
  std::map<uint64_t, int64_t> active_tabs_;
};

// The impact bubble's data and last opening, one pair for the whole process.
struct DisPopupState {
  Guarded<std::string> data;
  std::atomic<uint64_t> opened_ms{0};
};

// The favourites-menu popup's two shared values.
struct FavMenuIndex {
  std::atomic<size_t> value{0};
};
struct FavMenuOpenedMs {
  std::atomic<uint64_t> value{0};
};

}  // namespace qovi
