/*
 * Counts consecutive failures and derives a lock deadline from them, on a millisecond clock
 * supplied by the caller.
 */
#include "protection/pin_throttle.h"

#include <algorithm>

namespace qovi {

std::optional<std::string> PinThrottle::check_lockout(uint64_t now_ms) const {
  std::lock_guard guard(lock_);
  if (now_ms >= locked_until_) return std::nullopt;
  // Rounds up, so 1 ms left reads as 1 s, not 0.
  const uint64_t seconds = (locked_until_ - now_ms + 999) / 1000;
  return "Trop d'essais. Réessayez dans " + std::to_string(seconds) + " s.";
}

void PinThrottle::record_attempt(bool success, uint64_t now_ms) {
  std::lock_guard guard(lock_);
  if (success) {
    failures_ = 0;
    locked_until_ = 0;
    return;
  }
  if (failures_ < UINT32_MAX) ++failures_;
  if (failures_ < 3) return;
  // The third failure locks for 30 s, the fourth for 60 s; the eighth reaches 960 s, cut to 900 s.
  const uint32_t doublings = std::min<uint32_t>(failures_ - 3, 5);
  locked_until_ = now_ms + std::min<uint64_t>(30000ULL << doublings, 900000);
}

}  // namespace qovi
