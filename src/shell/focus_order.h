#pragma once
// Which browser window has the keyboard focus, and which one the user was in last. The latter
// acts for "the window in front" (navigate-to from the history window) even while the focus is in
// a tool window, and passes to the next most recent when it closes.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace qovi {

class FocusOrder {
 public:
  // A new window counts as the latest until another one gains the focus.
  void opened(uint64_t win);
  void gained(uint64_t win);
  void lost(uint64_t win);
  void closed(uint64_t win);

  std::optional<uint64_t> focused() const;
  std::optional<uint64_t> latest() const;
  // The open windows, the latest first.
  std::vector<uint64_t> windows() const;

 private:
  void bring_forward(uint64_t win);

  mutable std::mutex mutex_;
  std::optional<uint64_t> focused_;
  std::vector<uint64_t> recent_;
};

}  // namespace qovi
