// The zone functions against the C library's time-zone database over 2024 and 2025.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include "qovi/core/zone.h"

namespace qovi::core {
namespace {

constexpr std::int64_t kFrom = 1704067200;  // 2024-01-01 UTC
constexpr std::int64_t kTo = 1767225600;    // 2026-01-01 UTC

// Sets the zone of the whole process for each parameter, since the C library's local time
// functions take it from there. The helpers below are meaningful only between SetUp and TearDown.
class ZoneOracle : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const std::string file = std::string("/usr/share/zoneinfo/") + GetParam();
    struct stat st {};
    // An unknown zone name would not make the C library fail but quietly fall back to UTC, so the
    // test is skipped when the file is absent.
    if (stat(file.c_str(), &st) != 0) GTEST_SKIP() << "tzdata lacks " << GetParam();
    setenv("TZ", GetParam(), 1);
    // localtime_r need not reread TZ by itself, so tzset must follow each change of the variable.
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }

  static std::int32_t offset(std::int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return static_cast<std::int32_t>(tm.tm_gmtoff);
  }

  // Every offset change to the second: a scan every 15 minutes, then a bisection.
  static TimeZoneSpec spec_from_libc() {
    TimeZoneSpec spec{GetParam(), {}, offset(kFrom - 86400)};
    std::int32_t prev = spec.default_offset;
    // The scan reaches one day beyond both ends, so lookups near the edges still find their
    // offset. The first step equals `prev`, so `t - 900` never falls before the scan's start.
    for (std::int64_t t = kFrom - 86400; t <= kTo + 86400; t += 900) {
      if (offset(t) == prev) continue;
      std::int64_t lo = t - 900, hi = t;
      // `lo` keeps the old offset and `hi` a different one. When they are one second apart, `hi`
      // is the first second of the new offset; 900 s takes about ten halvings.
      while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        (offset(mid) == prev ? lo : hi) = mid;
      }
      prev = offset(hi);
      spec.transitions.emplace_back(hi, prev);
    }
    return spec;
  }
};

// Days since 1970 of the calendar date in `tm`. timegm reads the fields as UTC, so no zone enters
// and the division is exact: 2024-01-01 gives 1704067200 / 86400 = 19723.
std::int64_t civil_days(const std::tm& tm) {
  std::tm utc = tm;
  utc.tm_hour = 0;
  utc.tm_min = 0;
  utc.tm_sec = 0;
  return static_cast<std::int64_t>(timegm(&utc)) / 86400;
}

TEST_P(ZoneOracle, AgreesWithLocaltime) {
  const TimeZoneSpec spec = spec_from_libc();
  const ZoneTable zone = build_zone_table(spec);
  // Two years with two clock changes each make four; Kathmandu has none.
  EXPECT_GE(spec.transitions.size(), std::string(GetParam()) == "Asia/Kathmandu" ? 0u : 4u);
  std::set<std::int32_t> offsets{spec.default_offset};
  for (const auto& tr : spec.transitions) offsets.insert(tr.second);

  // The extra 17 s make the minute and second drift from step to step.
  for (std::int64_t t = kFrom; t < kTo; t += 3600 + 17) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    const double ts = static_cast<double>(t);
    ASSERT_EQ(offset_at(zone, ts), tm.tm_gmtoff) << t;
    ASSERT_EQ(local_hour(zone, ts), tm.tm_hour) << t;
    ASSERT_EQ(local_day_index(zone, ts), civil_days(tm)) << t;

    // Midnight: none of these zones changes its clocks at midnight, so mktime is unambiguous.
    std::tm midnight = tm;
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    // The copied daylight flag may be wrong for midnight on a day when the clocks change, so
    // mktime is left to work it out.
    midnight.tm_isdst = -1;
    const double expected_midnight = static_cast<double>(mktime(&midnight));
    ASSERT_EQ(local_midnight(zone, ts), expected_midnight) << t;
    std::tm next = tm;
    // mktime carries a day past the end of the month into the next one.
    next.tm_mday += 1;
    next.tm_hour = next.tm_min = next.tm_sec = 0;
    next.tm_isdst = -1;
    ASSERT_EQ(next_local_midnight(zone, ts), static_cast<double>(mktime(&next))) << t;

    // Every local wall-clock time on the quarter hour: the earliest UTC instant that shows it,
    // or, in a forward change, that time read with the offset in force before it.
    const std::int64_t local = t + tm.tm_gmtoff;
    for (std::int64_t l = local - local % 900; l < local + 3600; l += 900) {
      std::optional<std::int64_t> earliest;
      for (std::int32_t o : offsets) {
        // A candidate counts only if its offset is really in force at that instant.
        if (offset(l - o) == o && (!earliest || l - o < *earliest)) earliest = l - o;
      }
      // 18 hours back lies before the change: 02:30 in Paris on 31 March 2024 is read at +1 h,
      // giving 01:30 UTC.
      const double expected = static_cast<double>(earliest ? *earliest : l - offset(l - 64800));
      ASSERT_EQ(local_to_utc(zone, static_cast<double>(l)), expected) << l;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tzdata, ZoneOracle,
                         ::testing::Values("Europe/Paris", "America/New_York", "Asia/Kathmandu",
                                           "Australia/Lord_Howe"),
                         [](const auto& param_info) {
                           // Test names may not contain a slash, so Europe/Paris becomes
                           // Europe_Paris.
                           std::string name = param_info.param;
                           for (char& c : name) {
                             if (c == '/') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace qovi::core
