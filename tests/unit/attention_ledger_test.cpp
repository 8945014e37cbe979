// The threshold ledger: windows, weighted five-minute marks, and its file's exact lines.
#include <gtest/gtest.h>

#include "attention/threshold_ledger.h"
#include "attention_support.h"

namespace qovi {
namespace {

using testing::kDayMs;
using testing::kHour;
using testing::kMin;
using testing::ScopedZone;
using testing::utc_ms;

// Checks the two halves of the ledger: build_threshold_ledger turns a start, weighted sessions and
// a current time into events, and ledger_ndjson writes each event as one JSON line. The day is cut
// into six-hour local windows, w0 to w3, and a mark falls at every five weighted minutes inside a
// window. Some tests compare the full event list; the table compares only the marks, picked out by
// thresholds(). Tests that build a ledger pin the time zone first, because the windows follow
// local time.
const int64_t kDay = utc_ms(2026, 1, 15);

// A threshold event with its names spelled out, so a failed comparison shows "usage-5" instead of
// a window index and a minute count.
struct Mark {
  std::string activity;
  std::string event;
  int64_t t_ms;
  friend bool operator==(const Mark&, const Mark&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Mark.
std::ostream& operator<<(std::ostream& os, const Mark& m) {
  return os << m.activity << " " << m.event << " @" << m.t_ms;
}

std::vector<Mark> thresholds(const std::vector<LedgerEvent>& events) {
  std::vector<Mark> out;
  for (const LedgerEvent& e : events) {
    // The check also guards the dereference of event(), since starts and ends are written with a
    // null event.
    if (e.kind == LedgerKind::Threshold)
      out.push_back({std::string(e.activity()), *e.event(), e.t_ms});
  }
  return out;
}

// Starts and ends pass 0 for the minutes, which only a threshold uses.
LedgerEvent start(uint8_t w, int64_t t) {
  return {LedgerKind::IntervalStart, w, 0, t};
}
LedgerEvent end(uint8_t w, int64_t t) {
  return {LedgerKind::IntervalEnd, w, 0, t};
}
LedgerEvent mark(uint8_t w, uint16_t minutes, int64_t t) {
  return {LedgerKind::Threshold, w, minutes, t};
}

TEST(ThresholdLedger, FiveMinutesInTheAfternoonWindow) {
  ScopedZone zone("UTC");
  auto events = build_threshold_ledger(
      kDay, {{kDay + 12 * kHour + 10 * kMin, kDay + 12 * kHour + 15 * kMin, 1000}},
      kDay + 14 * kHour);
  // w2 has a start but no end because now is 14:00 and the window closes at 18:00. The mark lands
  // exactly where the five-minute session ends.
  const std::vector<LedgerEvent> expected = {
      start(0, kDay),
      end(0, kDay + 6 * kHour),
      start(1, kDay + 6 * kHour),
      end(1, kDay + 12 * kHour),
      start(2, kDay + 12 * kHour),
      mark(2, 5, kDay + 12 * kHour + 15 * kMin),
  };
  EXPECT_EQ(events, expected);
}

struct LedgerCase {
  const char* name;
  int64_t since;
  std::vector<UsageSession> sessions;
  int64_t now;
  std::vector<Mark> expected;
};

TEST(ThresholdLedger, Thresholds) {
  ScopedZone zone("UTC");
  const int64_t noon = kDay + 12 * kHour;
  const int64_t w2_end = kDay + 18 * kHour;
  std::vector<Mark> capped;
  // At weight 1500 a weighted minute takes 60,000 / 1.5 = 40,000 ms, so mark 360 falls at 16:00.
  // The session runs on until 18:00, which would be 540 weighted minutes, yet no mark may follow.
  for (int n = 5; n <= 360; n += 5) {
    capped.push_back({"qovi.day.w2", "usage-" + std::to_string(n), noon + int64_t{n} * 40'000});
  }
  // The expected marks come from these sums. At weight 1500, 200 s count as 300 s; at 500, five
  // minutes count as two and a half; at 0, five hours count as 0.3 minutes. A mark due at 18:00
  // would fall into the next window, so it is set at 17:59:59. Usage from 11:57 to 12:00 belongs
  // to w1 and does not help w2. The overlapping sessions cover four minutes, although their
  // lengths add up to seven. Cutting at now leaves four minutes, and cutting at the start leaves
  // three.
  const LedgerCase cases[] = {
      {"weight 1500 reaches five minutes after 200 s",
       kDay,
       {{noon, noon + 5 * kMin, 1500}},
       noon + kHour,
       {{"qovi.day.w2", "usage-5", noon + 200'000}}},
      {"weight 500 gives no mark for five minutes",
       kDay,
       {{noon, noon + 5 * kMin, 500}},
       noon + kHour,
       {}},
      {"weight 0 counts as one per mille",
       kDay,
       {{noon, noon + 5 * kHour, 0}},
       noon + 6 * kHour,
       {}},
      {"marks stop at 360 weighted minutes", kDay, {{noon, w2_end, 1500}}, w2_end, capped},
      {"a mark at the window's end is a second early",
       kDay,
       {{w2_end - 5 * kMin, w2_end, 1000}},
       w2_end + kHour,
       {{"qovi.day.w2", "usage-5", w2_end - 1000}}},
      {"each window counts from zero",
       kDay,
       {{noon - 3 * kMin, noon + 5 * kMin, 1000}},
       noon + kHour,
       {{"qovi.day.w2", "usage-5", noon + 5 * kMin}}},
      {"two sessions add up in a window",
       kDay,
       {{noon, noon + 3 * kMin, 1000}, {noon + 10 * kMin, noon + 12 * kMin, 1000}},
       noon + kHour,
       {{"qovi.day.w2", "usage-5", noon + 12 * kMin}}},
      {"overlapping sessions count once",
       kDay,
       {{noon, noon + 4 * kMin, 1000}, {noon + 1 * kMin, noon + 4 * kMin, 1000}},
       noon + kHour,
       {}},
      {"time after now is not counted", kDay, {{noon, noon + kHour, 1000}}, noon + 4 * kMin, {}},
      {"time before the start is not counted",
       noon + 3 * kMin,
       {{noon, noon + 6 * kMin, 1000}},
       noon + kHour,
       {}},
  };
  for (const LedgerCase& c : cases) {
    EXPECT_EQ(thresholds(build_threshold_ledger(c.since, c.sessions, c.now)), c.expected) << c.name;
  }
}

TEST(ThresholdLedger, StartInsideAWindowSkipsTheEarlierOnes) {
  ScopedZone zone("UTC");
  // At 10:30 w1 is already running: its start event carries this instant instead of 06:00, and w0
  // does not appear.
  const int64_t since = kDay + 10 * kHour + 30 * kMin;
  auto events =
      build_threshold_ledger(since, {{since, since + 10 * kMin, 1000}}, kDay + 11 * kHour);
  const std::vector<LedgerEvent> expected = {
      start(1, since),
      mark(1, 5, since + 5 * kMin),
      mark(1, 10, since + 10 * kMin),
  };
  EXPECT_EQ(events, expected);
}

TEST(ThresholdLedger, LocalWindowsFollowTheZone) {
  ScopedZone zone("Europe/Paris");
  // The day of the spring change: w0 lasts five hours, w1 starts at 06:00 local (04:00 UTC).
  const int64_t day = utc_ms(2026, 3, 28, 23);
  auto events = build_threshold_ledger(day, {}, utc_ms(2026, 3, 29, 5));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].kind, LedgerKind::IntervalEnd);
  EXPECT_EQ(events[1].t_ms, utc_ms(2026, 3, 29, 4));
  EXPECT_EQ(events[2].activity(), "qovi.day.w1");
}

TEST(ThresholdLedger, LooksBackThirtyFiveDays) {
  ScopedZone zone("UTC");
  const int64_t now = kDay + 12 * kHour;
  auto events = build_threshold_ledger(1, {}, now);
  EXPECT_EQ(events.front().t_ms, kDay - 35 * kDayMs);
  // Each of the 35 full days has four windows with a start and an end, so eight events. Today adds
  // five up to noon: both events of w0 and w1, and the start of w2, which opens exactly at now.
  EXPECT_EQ(events.size(), 35u * 8 + 5);
}

TEST(ThresholdLedger, FileLines) {
  // The times cover how milliseconds become seconds: a whole number has no decimal point, .123 is
  // kept, .500 is shortened to .5, and a time before 1970 keeps its sign.
  const std::vector<LedgerEvent> events = {
      start(0, 1'768'435'200'000),
      mark(0, 5, 1'768'435'500'123),
      mark(0, 10, 1'768'435'800'500),
      end(0, -1'500),
  };
  EXPECT_EQ(
      ledger_ndjson(events),
      "{\"t\":1768435200,\"kind\":\"intervalStart\",\"activity\":\"qovi.day.w0\",\"event\":null}\n"
      "{\"t\":1768435500.123,\"kind\":\"threshold\",\"activity\":\"qovi.day.w0\",\"event\":\"usage-"
      "5\"}\n"
      "{\"t\":1768435800.5,\"kind\":\"threshold\",\"activity\":\"qovi.day.w0\",\"event\":\"usage-"
      "10\"}\n"
      "{\"t\":-1.5,\"kind\":\"intervalEnd\",\"activity\":\"qovi.day.w0\",\"event\":null}\n");
  // No events give an empty text, without even a newline.
  EXPECT_EQ(ledger_ndjson({}), "");
}

}  // namespace
}  // namespace qovi
