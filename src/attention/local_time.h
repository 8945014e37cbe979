#pragma once
// Local calendar time through the C library's zone, which honours TZ.
#include <array>
#include <chrono>
#include <cstdint>

namespace qovi {

using LocalDate = std::chrono::year_month_day;

// The local date of a UTC ms instant; 1970-01-01 when the C library cannot represent it.
LocalDate local_date_of(int64_t t_ms);
// The UTC instant of a local date at a whole hour (24 and above: the next midnight). Of a time
// that occurs twice, the earlier; of one skipped by the clocks, an hour later; else 0.
int64_t local_time_ms(LocalDate date, unsigned hour);
int64_t local_day_start(int64_t t_ms);
LocalDate next_date(LocalDate date);
// Local time minus UTC at a UTC instant in seconds; 0 when it cannot be told.
int32_t local_offset_s(int64_t t_s);

// local_time_ms for many dates in one go, under one zone: each answer probes the offsets a day
// either side, and neighbouring dates probe the same instants, so the offsets are kept.
class LocalTimes {
 public:
  int64_t time_ms(LocalDate date, unsigned hour);
  int32_t offset_s(int64_t t_s);

 private:
  struct Slot {
    int64_t t_s = 0;
    int32_t offset = 0;
    bool used = false;
  };
  std::array<Slot, 128> slots_{};
};

}  // namespace qovi
