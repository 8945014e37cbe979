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
inline constexpr int64_t kDayMs = 24 * kHour;

}  // namespace qovi::testing

#include "attention/attn_state.h"
#include "attention/local_time.h"

namespace qovi::testing {

// Days of use before now, from 08:00 local each day: `hours` a day in runs of `run_min`
// minutes, alternating 1000 and 1500 per mille, with `gap_min` minutes between runs.
inline std::vector<UsageSession> usage_days(int64_t now, int days, int64_t hours, int64_t run_min,
                                            int64_t gap_min) {
  std::vector<UsageSession> out;
  int64_t day = local_day_start(now);
  for (int i = 0; i < days; ++i) day = local_day_start(day - 1);
  for (; day <= now; day = local_time_ms(next_date(local_date_of(day)), 0)) {
    int64_t t = local_time_ms(local_date_of(day), 8);
    const int64_t end = std::min(t + hours * kHour, now);
    for (uint32_t w = 1000; t + run_min * kMin <= end; w = w == 1000 ? 1500 : 1000) {
      out.push_back({t, t + run_min * kMin, w});
      t += (run_min + gap_min) * kMin;
    }
  }
  return out;
}

}  // namespace qovi::testing
