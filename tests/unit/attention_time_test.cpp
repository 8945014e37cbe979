// Local days and hours under zones with daylight-saving changes.
#include <gtest/gtest.h>

#include "attention/local_time.h"
#include "attention_support.h"

namespace qovi {
namespace {

using namespace std::chrono;
using testing::kHour;
using testing::ScopedZone;
using testing::utc_ms;

struct LocalCase {
  const char* name;
  const char* zone;
  LocalDate date;
  unsigned hour;
  int64_t expected;
};

TEST(LocalTime, HoursOfDatesAcrossClockChanges) {
  const LocalCase cases[] = {
      {"plain winter hour", "Europe/Paris", 2026y / January / 15, 6, utc_ms(2026, 1, 15, 5)},
      {"hour 24 is the next midnight", "Europe/Paris", 2026y / January / 31, 24,
       utc_ms(2026, 1, 31, 23)},
      {"skipped 02:00 gives 03:00", "Europe/Paris", 2026y / March / 29, 2, utc_ms(2026, 3, 29, 1)},
      {"doubled 02:00 gives the earlier", "Europe/Paris", 2026y / October / 25, 2,
       utc_ms(2026, 10, 25, 0)},
      {"skipped midnight gives 01:00", "America/Santiago", 2026y / September / 6, 0,
       utc_ms(2026, 9, 6, 4)},
      {"doubled 23:00 gives the earlier", "America/Santiago", 2026y / April / 4, 23,
       utc_ms(2026, 4, 5, 2)},
      {"hour 24 into a skipped midnight", "America/Santiago", 2026y / September / 5, 24,
       utc_ms(2026, 9, 6, 4)},
  };
  for (const LocalCase& c : cases) {
    ScopedZone zone(c.zone);
    EXPECT_EQ(local_time_ms(c.date, c.hour), c.expected) << c.name;
    EXPECT_EQ(LocalTimes().time_ms(c.date, c.hour), c.expected) << c.name;
  }
}

// The remembered offsets must give the C library's answers day after day, whatever the zone's
// changes (half-hour ones included) and however the instants fall into the memo.
TEST(LocalTime, RememberedOffsetsAnswerAsTheLibrary) {
  for (const char* name : {"Europe/Paris", "America/Santiago", "Australia/Lord_Howe"}) {
    ScopedZone zone(name);
    LocalTimes times;
    for (LocalDate date = 2025y / December / 20; date < 2027y / January / 10;
         date = next_date(date)) {
      for (unsigned hour : {0u, 6u, 12u, 18u, 24u}) {
        ASSERT_EQ(times.time_ms(date, hour), local_time_ms(date, hour))
            << name << " " << static_cast<int>(date.year()) << "-"
            << static_cast<unsigned>(date.month()) << "-" << static_cast<unsigned>(date.day())
            << " " << hour;
      }
    }
  }
}

TEST(LocalTime, DayStartsAcrossClockChanges) {
  ScopedZone zone("Europe/Paris");
  // 23:30 UTC on the 28th is already the 29th in Paris.
  EXPECT_EQ(local_day_start(utc_ms(2026, 3, 28, 23, 30)), utc_ms(2026, 3, 28, 23));
  EXPECT_EQ(local_day_start(utc_ms(2026, 3, 29, 12)), utc_ms(2026, 3, 28, 23));
  EXPECT_EQ(local_day_start(utc_ms(2026, 3, 30, 12)), utc_ms(2026, 3, 29, 22));
  // The long day of October lasts 25 hours.
  const int64_t start = local_day_start(utc_ms(2026, 10, 25, 12));
  EXPECT_EQ(local_time_ms(2026y / October / 25, 24) - start, 25 * kHour);
  // Before 1970 too.
  EXPECT_EQ(local_day_start(utc_ms(1969, 7, 1, 12)), utc_ms(1969, 6, 30, 23));
}

TEST(LocalTime, UnrepresentableInstantsCountAs1970) {
  ScopedZone zone("UTC");
  EXPECT_EQ(local_date_of(std::numeric_limits<int64_t>::max()), 1970y / January / 1);
  EXPECT_EQ(local_day_start(std::numeric_limits<int64_t>::min()), 0);
}

}  // namespace
}  // namespace qovi
