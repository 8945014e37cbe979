/*
 * Tracks two facts under one mutex: the window focused now, if any, and the open windows from
 * latest to oldest. Losing the focus clears the first but leaves the list alone; closing a window
 * removes it from both.
 */
#include "shell/focus_order.h"

namespace qovi {

// The caller must already hold mutex_. Erasing first keeps each window listed once: [2, 1] with 1
// becomes [1, 2].
void FocusOrder::bring_forward(uint64_t win) {
  std::erase(recent_, win);
  recent_.insert(recent_.begin(), win);
}

void FocusOrder::opened(uint64_t win) {
  std::lock_guard lock(mutex_);
  bring_forward(win);
}

void FocusOrder::gained(uint64_t win) {
  std::lock_guard lock(mutex_);
  focused_ = win;
  bring_forward(win);
}

// The toolkit may report the new window's gain before the old one's loss.
void FocusOrder::lost(uint64_t win) {
  std::lock_guard lock(mutex_);
  // When 2 gains before 1 loses, the late loss of 1 must not clear 2.
  if (focused_ == win) focused_.reset();
}

void FocusOrder::closed(uint64_t win) {
  std::lock_guard lock(mutex_);
  if (focused_ == win) focused_.reset();
  std::erase(recent_, win);
}

std::optional<uint64_t> FocusOrder::focused() const {
  std::lock_guard lock(mutex_);
  return focused_;
}

std::optional<uint64_t> FocusOrder::latest() const {
  std::lock_guard lock(mutex_);
  if (recent_.empty()) return std::nullopt;
  return recent_.front();
}

std::vector<uint64_t> FocusOrder::windows() const {
  std::lock_guard lock(mutex_);
  return recent_;
}

}  // namespace qovi
