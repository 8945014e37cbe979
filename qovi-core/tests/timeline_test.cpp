/*
 * Checks how usage events become a timeline of re-arms and gaps, and how one day's points, span
 * and continuity are read from it. Most tests build an EngineRun from events and a current time,
 * look at its timeline, then ask day() for the figures up to an instant. merge_intervals,
 * detail_after_pipe and continuity are called directly. Many cases sit on both sides of a limit,
 * so a changed comparison or constant shows up as one named case.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"

namespace qovi::core {
namespace {

using detail::Profile;
using testing::at;
using testing::EngineRun;
using testing::event;
using testing::kMin;
using testing::threshold;

// The input is out of order. {1, 3} and {3, 4} share only their bound and still join, {2, 2.5}
// lies inside and must not pull the end back, and {5, 6} stays apart because 4 is below 5.
TEST(Timeline, MergeIntervalsJoinsTouchingOnes) {
  const auto merged = detail::merge_intervals({{5, 6}, {1, 3}, {3, 4}, {2, 2.5}});
  EXPECT_EQ(merged, (std::vector<Interval>{{1, 4}, {5, 6}}));
}

// The text after the bar must be one whole decimal number, with spaces around it allowed. A number
// too large for a double gives infinity and one too small gives zero, rather than no value.
TEST(Timeline, DetailAfterPipe) {
  // 400 zeros push the digits far beyond the range of a double, while an exponent can bring the
  // value back: 1 followed by them with e-400 is exactly 1, but with e-10 it is 1e390 and
  // overflows.
  const std::string zeros(400, '0');
  struct Case {
    std::string detail;
    std::optional<double> value;
  } cases[] = {
      {"x.down|1718150400.5", 1718150400.5},
      {"a| 12 ", 12.0},
      {"a|+3", 3.0},
      {"a|1e3", 1000.0},
      {"a|", std::nullopt},
      {"a|12x", std::nullopt},
      {"no bar", std::nullopt},
      {"a|1|2", std::nullopt},
      {"a|1e999", HUGE_VAL},
      {"a|-1e999", -HUGE_VAL},
      {"a|1e-999", 0.0},
      // Out of range, the value decides, not the exponent's sign.
      {"a|0." + zeros + "1", 0.0},
      {"a|1" + zeros + "e-10", HUGE_VAL},
      {"a|-" + zeros + "1" + zeros + ".5", -HUGE_VAL},
      {"a|1e99999999999999999999999", HUGE_VAL},
      {"a|10e-99999999999999999999999", 0.0},
      {"a|0." + zeros + "1e401", 1.0},
      {"a|1" + zeros + "e-400", 1.0},
      {"a|0e99999", 0.0},
      // No decimal number, though a number reader takes them.
      {"a|inf", std::nullopt},
      {"a|-Infinity", std::nullopt},
      {"a|nan", std::nullopt},
      {"a|NAN(1)", std::nullopt},
      {"a|0x10", std::nullopt},
      {"a|1e", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::detail_after_pipe(c.detail), c.value) << c.detail;
}

// A re-arm is dropped when no window event falls between 30 s before it and 5 minutes after it,
// and those 5 minutes have already passed. In the last case now is only 4 minutes after the
// re-arm, so it is kept for the time being.
TEST(Timeline, RearmKeptOrDropped) {
  const double last = at(10);  // the last window event
  struct Case {
    const char* name;
    double rearm;
    double next_window;  // 0: none
    double now;
    bool kept;
  } cases[] = {
      {"activity within 5 minutes", last + 10 * kMin, last + 14 * kMin, last + 20 * kMin, true},
      {"activity 30 s before counts", last + 10 * kMin, last + 9.5 * kMin, last + 20 * kMin, true},
      {"silence after it", last + 10 * kMin, last + 16 * kMin, last + 20 * kMin, false},
      {"nothing after it", last + 10 * kMin, 0, last + 20 * kMin, false},
      {"too recent to judge", last + 10 * kMin, 0, last + 14 * kMin, true},
  };
  for (const Case& c : cases) {
    std::vector<UsageEvent> ev{event("intervalStart", "qovi.day.w1", last),
                               event("rearm", "r", c.rearm)};
    // In the 30 s case this event is appended after the re-arm although it happened before it, so
    // the run gets its events out of time order.
    if (c.next_window > 0) ev.push_back(threshold("qovi.day.w1", c.next_window, 5));
    EngineRun run(ev, c.now);
    EXPECT_EQ(run.timeline.rearm_times.size(), c.kept ? 1u : 0u) << c.name;
  }
}

TEST(Timeline, DroppedDownRearmRecordsBothGaps) {
  // Re-arm 10 minutes after the last window event, nothing in the next 5, now 10 minutes on.
  const double last = at(10);
  EngineRun run({event("intervalStart", "qovi.day.w1", last),
                 event("rearm", "r", last + 10 * kMin, "monitor.down")},
                last + 20 * kMin);
  EXPECT_TRUE(run.timeline.rearm_times.empty());
  // The raw gaps are checked in the order they were recorded, which here is not time order.
  ASSERT_EQ(run.timeline.raw_gaps.size(), 2u);
  EXPECT_EQ(run.timeline.raw_gaps[0].start, last + 10 * kMin);  // re-arm to now
  EXPECT_EQ(run.timeline.raw_gaps[0].end, last + 20 * kMin);
  EXPECT_EQ(run.timeline.raw_gaps[1].start, last);  // last window event to the re-arm
  EXPECT_EQ(run.timeline.raw_gaps[1].end, last + 10 * kMin);
  // The two raw gaps touch at the re-arm, so they merge into one gap of 20 minutes.
  EXPECT_EQ(run.timeline.gaps, (std::vector<Interval>{{last, last + 20 * kMin}}));
}

TEST(Timeline, DownEvents) {
  // Before any window event: no gap.
  EXPECT_TRUE(
      EngineRun({event("down", "d", at(9)), event("intervalStart", "qovi.day.w1", at(10))}, at(12))
          .timeline.gaps.empty());
  // After one: from it (or the later pipe instant) to the next window start ≥ 2 minutes on.
  EngineRun run({event("intervalStart", "qovi.day.w1", at(10)),
                 event("down", "d", at(11), "x|" + std::to_string(at(10, 30))),
                 threshold("qovi.day.w1", at(11, 1), 5), threshold("qovi.day.w1", at(11, 5), 10)},
                at(12));
  // The gap starts at 10:30, as the instant after the bar is later than the window event at 10:00.
  // The threshold at 11:01 comes only 1 minute after the down event, too soon to end the gap, so
  // 11:05 ends it.
  EXPECT_EQ(run.timeline.gaps, (std::vector<Interval>{{at(10, 30), at(11, 5)}}));
}

// Thresholds from 30 s before a kept re-arm to 120 s after it, both bounds included, give no
// point.
TEST(Timeline, ThresholdExclusionAroundRearms) {
  const double rearm = at(10);
  struct Case {
    const char* name;
    double ts;
    bool kept;
  } cases[] = {
      {"31 s before", rearm - 31, true},  {"30 s before", rearm - 30, false},
      {"at the re-arm", rearm, false},    {"120 s after", rearm + 120, false},
      {"121 s after", rearm + 121, true},
  };
  for (const Case& c : cases) {
    // A kept re-arm: the threshold itself follows it within 5 minutes, or it is recent.
    EngineRun run({event("rearm", "r", rearm), threshold("qovi.day.w1", c.ts, 5)}, rearm + 60);
    // If the re-arm were dropped, the point count below would say nothing about the exclusion.
    ASSERT_EQ(run.timeline.rearm_times.size(), 1u) << c.name;
    EXPECT_EQ(run.day(at(23)).points.size(), c.kept ? 1u : 0u) << c.name;
  }
}

// The second 5-minute threshold of the same window is not counted again, while the same value in
// another window is. A re-arm with a categories detail starts afresh, so the 08:00 threshold
// counts there.
TEST(Timeline, RepeatedThresholdCountsOncePerCategoryEpoch) {
  EngineRun plain({threshold("qovi.day.w1", at(7), 5), threshold("qovi.day.w1", at(8), 5),
                   threshold("qovi.day.w2", at(13), 5)},
                  at(14));
  EXPECT_EQ(plain.day(at(14)).points, (std::vector<double>{at(7), at(13)}));
  EngineRun after_categories(
      {threshold("qovi.day.w1", at(7), 5), event("rearm", "r", at(7, 30), "categories:kids"),
       threshold("qovi.day.w1", at(8), 5)},
      at(14));
  EXPECT_EQ(after_categories.day(at(14)).points, (std::vector<double>{at(7), at(8)}));
}

// A first event from 60 s before 06:00 to 30 minutes after it moves the span's start to 06:00. One
// second beyond either limit, the span starts at the event itself.
TEST(Timeline, SpanStartTolerances) {
  struct Case {
    const char* name;
    double first;
    double start;
  } cases[] = {
      {"60 s early", at(6) - 60, at(6)},
      {"61 s early", at(6) - 61, at(6) - 61},
      {"30 minutes late", at(6, 30), at(6)},
      {"30 min 1 s late", at(6, 30) + 1, at(6, 30) + 1},
  };
  for (const Case& c : cases) {
    EngineRun run(
        {event("intervalStart", "qovi.day.w1", c.first), threshold("qovi.day.w1", at(7), 5)},
        at(8));
    // Measured since midnight: the span may begin before the first event.
    const auto di = run.day(at(8), false, Profile::extended, at(0));
    ASSERT_TRUE(di.span) << c.name;
    EXPECT_EQ(di.span->start, c.start) << c.name;
  }
}

TEST(Timeline, SpanLimitDependsOnProfile) {
  // Last mark at 12:00, now 21:00, no boot: 9 h of silence.
  const double now = at(21);
  // Returns the end of the whole-day span for one window id. The span is read without a check, so
  // the events given must produce one.
  auto span_end = [&](const char* id, Profile profile) {
    EngineRun run({event("intervalStart", id, at(0)), threshold(id, at(12), 5)}, now);
    return run.day(0, true, profile).span->end;
  };
  // For these two ids the end is the same under either profile: 12:00, the last mark, once the
  // silence is over the limit, and the following midnight, later than now, while it is within it.
  EXPECT_EQ(span_end("qovi.day.w3", Profile::standard), at(12));  // 9 h > 8 h
  EXPECT_EQ(span_end("qovi.day", Profile::extended), at(24));     // 9 h ≤ 26 h
  EXPECT_EQ(span_end("qovi.day", Profile::standard), at(24));
  EXPECT_EQ(span_end("qovi.day.w3", Profile::extended), at(12));
}

TEST(Timeline, SpanAbsentOrShrunkByGaps) {
  // Only marks after until.
  EngineRun late({threshold("qovi.day.w2", at(13), 5)}, at(14));
  EXPECT_FALSE(late.day(at(12)).span);
  // A down gap covering everything after the first mark: nothing observed.
  EngineRun covered({event("intervalStart", "qovi.day.w1", at(6)), event("down", "d", at(6, 1))},
                    at(8));
  // The gap runs from the window event at 06:00, not from the down event at 06:01, up to now, so
  // it leaves nothing of the span.
  EXPECT_FALSE(covered.day(at(8)).span);
  // A gap of the day before, ended by a kept re-arm, is dropped from today's span.
  EngineRun before(
      {event("intervalStart", "qovi.day.w3", at(-6)), event("down", "d", at(-5)),
       event("rearm", "r", at(-4)), threshold("qovi.day.w3", at(-4, 1), 5),
       event("intervalStart", "qovi.day.w2", at(12)), threshold("qovi.day.w2", at(13), 5)},
      at(14));
  // The threshold one minute after the re-arm keeps it, and the gap ends there. Without this gap
  // in the timeline, the empty list checked below would prove nothing.
  ASSERT_EQ(before.timeline.gaps, (std::vector<Interval>{{at(-6), at(-4)}}));
  const auto di = before.day(at(14));
  ASSERT_TRUE(di.span);
  EXPECT_TRUE(di.span->gaps.empty());
}

// Continuity is the longest stretch between neighbouring points, in minutes, cut at 22:00 and
// capped at 90; under 5 minutes it has no value. The run has no events and only supplies the
// context.
TEST(Timeline, Continuity) {
  EngineRun run({}, at(23));
  const auto ctx = run.ctx();
  struct Case {
    const char* name;
    std::vector<double> points;
    bool not_whole_day;
    std::optional<int> minutes;
  } cases[] = {
      {"single point, whole day", {at(10)}, false, 90},
      {"4 minutes apart", {at(10), at(10, 4)}, false, std::nullopt},
      {"5 minutes apart", {at(10), at(10, 5)}, false, 5},
      {"cut at 22:00", {at(21, 50), at(22, 30)}, false, 10},
      {"after 22:00 nothing", {at(22, 10), at(22, 50)}, false, std::nullopt},
      {"capped at 90", {at(8), at(11)}, false, 90},
      {"span end added", {at(19, 30)}, true, 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::continuity(ctx, c.points, at(0), at(24), c.not_whole_day, at(20), {}),
              c.minutes)
        << c.name;
  }
  // A stretch inside one gap does not count; the gap's bounds split the others.
  const Interval gap{at(10, 10), at(10, 50)};
  const double points[] = {at(10), at(11)};
  // The gap splits the hour into 10, 40 and 10 minutes. The 40 inside it are left out and the two
  // others are not added up, so the result is 10.
  EXPECT_EQ(detail::continuity(ctx, points, at(0), at(20), false, at(20), {&gap, 1}), 10);
}

}  // namespace
}  // namespace qovi::core
