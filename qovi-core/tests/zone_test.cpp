#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ledger.h"
#include "qovi/core/zone.h"

namespace qovi::core {
namespace {

using testing::fixed_zone;
using testing::paris_2024;

constexpr double kMar31 = 1711843200;  // 2024-03-31 as local seconds at 00:00
constexpr double kOct27 = 1729987200;  // 2024-10-27 likewise (kMar31 + 210 days)

TEST(Zone, FixedOffsetMidnights) {
  const ZoneTable z = build_zone_table(fixed_zone(3600));
  // 2024-06-12 10:00 UTC is 11:00 at UTC+1; that day began at 23:00 UTC the day before.
  const double t = 1718150400 + 36000;
  EXPECT_EQ(local_midnight(z, t), 1718150400 - 3600);
  EXPECT_EQ(next_local_midnight(z, t) - local_midnight(z, t), 86400);
  EXPECT_EQ(local_hour(z, t), 11);
  EXPECT_EQ(reset_instant(z, t, 21), 1718150400 - 3600 + 21 * 3600);
}

TEST(Zone, DayLengthsAroundClockChanges) {
  const ZoneTable z = build_zone_table(paris_2024());
  const double spring = local_midnight(z, kMar31 - 3600 + 60);
  EXPECT_EQ(spring, kMar31 - 3600);
  EXPECT_EQ(next_local_midnight(z, spring) - spring, 82800);  // 23 h
  const double autumn = local_midnight(z, kOct27 - 7200 + 60);
  EXPECT_EQ(autumn, kOct27 - 7200);
  EXPECT_EQ(next_local_midnight(z, autumn) - autumn, 90000);  // 25 h
}

TEST(Zone, LocalToUtcAcrossGapAndOverlap) {
  const ZoneTable z = build_zone_table(paris_2024());
  const double half_past_two = 2.5 * 3600;
  struct Case {
    const char* name;
    double local;
    bool prefer;
    double hint;
    double utc;
  } cases[] = {
      // 02:30 does not exist on 31 March: read at +1 h, it is 01:30 UTC (03:30 new time).
      {"skipped time", kMar31 + half_past_two, false, 0, kMar31 + 1.5 * 3600},
      // 02:30 happens twice on 27 October: the earlier is 00:30 UTC.
      {"repeated, no preference", kOct27 + half_past_two, false, 0, kOct27 + 0.5 * 3600},
      {"repeated, hint +1 h", kOct27 + half_past_two, true, 3600, kOct27 + 1.5 * 3600},
      {"repeated, hint +2 h", kOct27 + half_past_two, true, 7200, kOct27 + 0.5 * 3600},
      {"repeated, hint matches neither", kOct27 + half_past_two, true, 0, kOct27 + 0.5 * 3600},
      {"ordinary summer time", kMar31 + 86400 + half_past_two, false, 0,
       kMar31 + 86400 + 0.5 * 3600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local_to_utc(z, c.local, c.prefer, c.hint), c.utc) << c.name;
  }
}

TEST(Zone, TableSortsAndKeepsFirstOfEqualInstants) {
  TimeZoneSpec spec{"x", {{2000, 7200}, {1000, 3600}, {2000, 0}}, -3600};
  const ZoneTable z = build_zone_table(spec);
  ASSERT_EQ(z.transitions.size(), 2u);
  EXPECT_EQ(offset_at(z, 999), -3600);
  EXPECT_EQ(offset_at(z, 1000), 3600);
  EXPECT_EQ(offset_at(z, 2000), 7200);
}

TEST(Zone, HoursStayInRange) {
  const ZoneTable z = build_zone_table(fixed_zone(0));
  EXPECT_EQ(local_hour(z, 86400 - 1), 23);
  EXPECT_EQ(local_hour(z, -1), 23);
  EXPECT_EQ(local_hour(z, -86400 * 3.5), 12);
  EXPECT_EQ(local_hour(z, -1e-13), 23);
}

TEST(Zone, NonFiniteInstantsSaturate) {
  const ZoneTable z = build_zone_table(fixed_zone(0));
  EXPECT_EQ(local_day_index(z, std::nan("")), 0);
  EXPECT_EQ(local_hour(z, std::nan("")), 0);
  EXPECT_EQ(local_day_index(z, 1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(local_day_index(z, -1e300), std::numeric_limits<std::int64_t>::min());
}

TEST(Zone, HourBoundaryKeepsTheOffsetInForce) {
  const ZoneTable z = build_zone_table(paris_2024());
  // 00:40 UTC on 27 October is 02:40 at +2 h: the next boundary is 03:00 at +2 h, the change
  // itself. At 01:40 UTC it is 02:40 again, now at +1 h: the boundary is 02:00 UTC.
  EXPECT_EQ(next_hour_boundary(z, kOct27 + 2400), kOct27 + 3600);
  EXPECT_EQ(next_hour_boundary(z, kOct27 + 6000), kOct27 + 7200);
}

}  // namespace
}  // namespace qovi::core
