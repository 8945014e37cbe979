#pragma once
// Consecutive wrong kids-mode PINs lock further checks for a time that doubles; in memory only.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace qovi {

class PinThrottle {
 public:
  // The lockout message while locked.
  std::optional<std::string> check_lockout(uint64_t now_ms) const;
  void record_attempt(bool success, uint64_t now_ms);

 private:
  mutable std::mutex lock_;
  uint32_t failures_ = 0;
  uint64_t locked_until_ = 0;
};

}  // namespace qovi
