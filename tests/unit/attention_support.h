#pragma once
// Helpers of the attention tests: a time zone for the test's length, UTC instants by date.
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qovi::testing {

class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// UTC ms of a UTC date and time.
inline int64_t utc_ms(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0) {
  namespace c = std::chrono;
  auto date = c::sys_days{c::year{y} / c::month{m} / c::day{d}};
  return c::duration_cast<c::milliseconds>(date.time_since_epoch()).count() +
         ((h * 60 + min) * 60 + s) * 1000LL;
}

inline constexpr int64_t kMin = 60'000;
inline constexpr int64_t kHour = 3'600'000;

}  // namespace qovi::testing
