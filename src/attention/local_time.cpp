#include "attention/local_time.h"

#include <ctime>
#include <limits>
#include <optional>

namespace qovi {
namespace {

using namespace std::chrono;

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::optional<std::tm> local_tm(int64_t t_s) {
  if (t_s < std::numeric_limits<std::time_t>::min() ||
      t_s > std::numeric_limits<std::time_t>::max()) {
    return std::nullopt;
  }
  std::time_t t = static_cast<std::time_t>(t_s);
  std::tm out{};
  if (!localtime_r(&t, &out)) return std::nullopt;
  return out;
}

// The instant that shows exactly this local date and hour: local wall time minus the offset
// of either side of it, kept when that instant really has the offset. Of two, the earlier.
template <class Offset>
std::optional<int64_t> exact_local(LocalDate date, unsigned hour, Offset&& offset_at) {
  const int64_t wall = static_cast<int64_t>(sys_days{date}.time_since_epoch().count()) * 86'400 +
                       static_cast<int64_t>(hour) * 3600;
  std::optional<int64_t> best;
  std::optional<int64_t> tried;
  for (int64_t side : {-86'400, 86'400}) {
    const int64_t t = wall - offset_at(wall + side);
    // Both sides usually agree: the same candidate needs no second look.
    if (t == tried) continue;
    tried = t;
    if (t + offset_at(t) != wall) continue;
    if (!best || t < *best) best = t;
  }
  return best;
}

template <class Offset>
int64_t time_ms_with(LocalDate date, unsigned hour, Offset&& offset_at) {
  if (hour > 23) {
    date = next_date(date);
    hour = 0;
  }
  if (auto t = exact_local(date, hour, offset_at)) return *t * 1000;
  // Skipped by the clocks: the same wall time an hour later.
  if (hour == 23) {
    date = next_date(date);
    hour = 0;
  } else {
    ++hour;
  }
  if (auto t = exact_local(date, hour, offset_at)) return *t * 1000;
  return 0;
}

}  // namespace

LocalDate local_date_of(int64_t t_ms) {
  auto tm = local_tm(floor_div(t_ms, 1000));
  // Calendar dates hold years up to 32767 either side.
  const int64_t y = tm ? int64_t{tm->tm_year} + 1900 : 0;
  if (!tm || y < static_cast<int>(year::min()) || y > static_cast<int>(year::max())) {
    return LocalDate{year{1970}, January, day{1}};
  }
  return LocalDate{year{tm->tm_year + 1900}, month{static_cast<unsigned>(tm->tm_mon + 1)},
                   day{static_cast<unsigned>(tm->tm_mday)}};
}

LocalDate next_date(LocalDate date) {
  return LocalDate{sys_days{date} + days{1}};
}

int64_t local_time_ms(LocalDate date, unsigned hour) {
  return time_ms_with(date, hour, local_offset_s);
}

int64_t local_day_start(int64_t t_ms) {
  return local_time_ms(local_date_of(t_ms), 0);
}

int32_t local_offset_s(int64_t t_s) {
  auto tm = local_tm(t_s);
  return tm ? static_cast<int32_t>(tm->tm_gmtoff) : 0;
}

int64_t LocalTimes::time_ms(LocalDate date, unsigned hour) {
  return time_ms_with(date, hour, [this](int64_t t_s) { return offset_s(t_s); });
}

int32_t LocalTimes::offset_s(int64_t t_s) {
  // Direct-mapped: a clash only costs the C library's answer again.
  const auto index =
      static_cast<size_t>((static_cast<uint64_t>(t_s) * 0x9E3779B97F4A7C15ull) >> 57);
  Slot& slot = slots_[index];
  if (!slot.used || slot.t_s != t_s) slot = {t_s, local_offset_s(t_s), true};
  return slot.offset;
}

}  // namespace qovi
