/*
 * Records which windows are private and which tab is active in each, using two separately locked
 * maps, so no call here holds both locks.
 */
#include "shell/win_state.h"

namespace qovi {

void WinState::set_private(uint64_t win, bool is_private) {
  std::lock_guard lock(private_mutex_);
  private_windows_[win] = is_private;
}

bool WinState::is_private(uint64_t win) const {
  std::lock_guard lock(private_mutex_);
  auto it = private_windows_.find(win);
  return it != private_windows_.end() && it->second;
}

void WinState::set_active_tab(uint64_t win, int64_t id) {
  std::lock_guard lock(active_mutex_);
  active_tabs_[win] = id;
}

std::optional<int64_t> WinState::active_tab_of(uint64_t win) const {
  std::lock_guard lock(active_mutex_);
  auto it = active_tabs_.find(win);
  // A window with no recorded tab gives none, and asking does not insert an entry.
  if (it == active_tabs_.end()) return std::nullopt;
  return it->second;
}

}  // namespace qovi
