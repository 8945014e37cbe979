/*
 * Calls compute on small hand-built ledgers and checks the refusals, the statistics, the score,
 * the reserve and the history it returns. Most tests use a fixed UTC+1 zone with kD0 as the
 * requested midnight, so expected instants are kD0 plus hours. The afternoon ledger and its
 * request are shared by several tests, which change one or two request fields or parameters to
 * isolate an effect.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ledger.h"
#include "qovi/core/compute.h"
#include "reserve.h"

namespace qovi::core {
namespace {

using testing::event;
using testing::fixed_zone;
using testing::threshold;

constexpr double kD0 = 1718150400 - 3600;  // 2024-06-12 00:00 at UTC+1
constexpr double kHour = 3600;

// Observation starts at the day's midnight, and now also serves as until.
ScoreRequest request_for_day(double now) {
  return testing::browser_request(kD0, now, kD0);
}

// The first two cases break two rules at once, and the expected message shows which is checked
// first: the weights come before both the day and now.
TEST(Compute, RefusesInOrder) {
  EngineParams two_weights = default_params();
  two_weights.weights = {0.5, 0.5};
  const double nan = std::nan("");
  struct Case {
    const char* name;
    EngineParams params;
    double day;
    double now;
    double ts;
    const char* message;
  } cases[] = {
      {"weights before the day", two_weights, kD0 + 1, kD0, kD0, "weights : 3 poids attendus"},
      {"weights before a NaN", two_weights, kD0, nan, kD0, "weights : 3 poids attendus"},
      {"one second past midnight", default_params(), kD0 + 1, kD0, kD0,
       "day n'est pas un minuit local"},
      {"NaN day", default_params(), nan, kD0, kD0, "day n'est pas un instant fini"},
      {"NaN now", default_params(), kD0, nan, kD0, "now n'est pas un instant fini"},
      {"infinite event", default_params(), kD0, kD0, HUGE_VAL, "ts n'est pas un instant fini"},
      {"NaN event", default_params(), kD0, kD0, nan, "ts n'est pas un instant fini"},
  };
  for (const Case& c : cases) {
    // A NaN now also lands in until, yet the message must name now.
    ScoreRequest r = request_for_day(c.now);
    r.day = c.day;
    const auto out =
        compute({event("threshold", "qovi.day.w0", c.ts)}, fixed_zone(3600), c.params, r);
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_EQ(out.error().message, c.message) << c.name;
  }
  EXPECT_EQ(EngineError{"weights : 3 poids attendus"}.display(),
            "requête invalide : weights : 3 poids attendus");
  // 26 bytes means plain spaces around the colon; a no-break space takes more than one byte in
  // UTF-8 and would change the length.
  EXPECT_EQ(std::string("weights : 3 poids attendus").size(), 26u);
}

// The first instant is 23:00 UTC on 30 March, midnight in Paris while the offset is still +1 h;
// the clocks change two hours later. The day must be accepted with the offset in force at its
// start.
TEST(Compute, DayOnClockChangeIsTheZonesMidnight) {
  ScoreRequest r = testing::browser_request(1711839600, 1711839600 + 10 * kHour, 1711839600);
  EXPECT_TRUE(compute({}, testing::paris_2024(), default_params(), r).ok());
  r.day = 1711843200;  // midnight UTC is 01:00 in Paris
  EXPECT_FALSE(compute({}, testing::paris_2024(), default_params(), r).ok());
}

// The score stays absent although the request asks for one, because no event gives the day a span.
// The reserve needs no event: since alone is enough, and removing it removes the reserve.
TEST(Compute, NoEventsGivesNoSpanAndAReserveOnlyWithSince) {
  ScoreRequest r = request_for_day(kD0 + 10 * kHour);
  auto out = compute({}, fixed_zone(3600), default_params(), r);
  ASSERT_TRUE(out.ok());
  EXPECT_FALSE(out->score);
  EXPECT_FALSE(out->stats.span_start);
  EXPECT_FALSE(out->stats.continuity_minutes);
  EXPECT_EQ(out->stats.captured_minutes, 0);
  EXPECT_EQ(out->stats.episodes, 0u);
  EXPECT_TRUE(out->reserve);
  EXPECT_EQ(out->formula, "qovi-core-0.7 (réserve, provisoire, en attente qovi-ubo)");
  EXPECT_EQ(out->core, "0.7.0");
  r.since.reset();
  out = compute({}, fixed_zone(3600), default_params(), r);
  ASSERT_TRUE(out.ok());
  EXPECT_FALSE(out->reserve);
}

// Since 12:00, window w2 opened at 12:00, thresholds of 5, 10 and 15 minutes at 12:10, 12:20
// and 12:30, now 14:00 (the tick's request).
std::vector<UsageEvent> afternoon() {
  const double noon = kD0 + 12 * kHour;
  // The minutes are running totals of one window, so this ledger captures 15 minutes, not 5 + 10 +
  // 15 = 30.
  return {event("intervalStart", "qovi.day.w2", noon), threshold("qovi.day.w2", noon + 600, 5),
          threshold("qovi.day.w2", noon + 1200, 10), threshold("qovi.day.w2", noon + 1800, 15)};
}

// The day still begins at midnight, so the twelve hours before since count as unobserved.
ScoreRequest afternoon_request() {
  return testing::browser_request(kD0 + 12 * kHour, kD0 + 14 * kHour, kD0);
}

TEST(Compute, BrowserDayFormulaMode) {
  EngineParams params = default_params();
  params.mode = "formula";
  // The formula label expected at the end is the usual one, so this version must not show up in
  // it.
  params.version = "autre";
  const auto out = compute(afternoon(), fixed_zone(3600), params, afternoon_request());
  ASSERT_TRUE(out.ok());
  const DayStats& s = out->stats;
  EXPECT_EQ(*s.span_start, kD0 + 12 * kHour);  // the window's start
  EXPECT_EQ(*s.span_end, kD0 + 14 * kHour);    // until
  EXPECT_EQ(*s.observed, 7200);
  EXPECT_EQ(s.captured_minutes, 15);
  EXPECT_EQ(s.threshold_events, 3u);
  EXPECT_EQ(s.mark_count, 3u);
  EXPECT_EQ(s.episodes, 1u);             // 10 minutes apart: one episode
  EXPECT_EQ(*s.continuity_minutes, 90);  // 12:30 to the span end 14:00, capped
  EXPECT_DOUBLE_EQ(*s.episodes_per_hour, 0.5);
  // 35·e^(−15/440) + 25·e^(−(1/2)/3) + 0.4·100 = 33.82693 + 21.16204 + 40
  EXPECT_NEAR(*s.raw_score, 94.98897, 1e-4);
  // Without past days the blend is score × P0 / P0, which gives the raw score back.
  EXPECT_NEAR(*s.smoothed_score, 94.98897, 1e-4);  // no earlier day
  ASSERT_TRUE(out->score);
  EXPECT_EQ(out->score->score, 95);
  EXPECT_NEAR(out->score->coverage, 0.85 * 2.0 / 14.0, 1e-12);  // 2 h of the 14 elapsed
  EXPECT_TRUE(out->score->partial);
  EXPECT_EQ(out->score->uncertainty, 12);
  EXPECT_FALSE(out->reserve);
  EXPECT_TRUE(out->history.empty());
  EXPECT_EQ(out->formula, "qovi-core-0.7 (réserve, provisoire, en attente qovi-ubo)");
}

TEST(Compute, BrowserDayReserveMode) {
  const auto out = compute(afternoon(), fixed_zone(3600), default_params(), afternoon_request());
  ASSERT_TRUE(out.ok());
  ASSERT_TRUE(out->reserve && out->score);
  // The simulation starts at 12:00 and ends at now, 14:00, so the reserve is its final value.
  const ZoneTable zone = build_zone_table(fixed_zone(3600));
  const EngineParams params = default_params();
  const detail::EngineContext ctx{zone, params, kD0 + 14 * kHour};
  const double noon = kD0 + 12 * kHour;
  const double marks[] = {noon + 600, noon + 1200, noon + 1800};
  // No gaps, queries or ratings are passed, as the ledger has none; only the final state is
  // compared.
  const auto sim = detail::simulate_reserve(ctx, marks, {}, noon, noon + 2 * kHour, {}, {});
  EXPECT_NEAR(*out->reserve, sim.final_state.shown(), 1e-9);
  // One re-engagement and 15 weighted minutes: 85 − (0.087 + 0.9) − fatigue, a little recovered.
  EXPECT_GT(*out->reserve, 80);
  EXPECT_LT(*out->reserve, 85);
  // In this mode the score is the rounded reserve, not the formula's 95.
  EXPECT_EQ(out->score->score, static_cast<int>(std::lround(*out->reserve)));
}

// The request has a since, which would otherwise give a reserve; with_score turned off removes it
// along with the score and the day summary. The raw score belongs to the statistics and stays.
TEST(Compute, WithoutScoreKeepsStatisticsAndHistory) {
  ScoreRequest r = afternoon_request();
  r.with_score = false;
  const auto out = compute(afternoon(), fixed_zone(3600), default_params(), r);
  ASSERT_TRUE(out.ok());
  EXPECT_FALSE(out->score);
  EXPECT_FALSE(out->reserve);
  EXPECT_FALSE(out->day_summary);
  EXPECT_TRUE(out->stats.raw_score);
}

TEST(Compute, CoverageOfAPartialDay) {
  // Observed from 06:00 to until 08:00: 2 h of the 8 elapsed since midnight.
  const double six = kD0 + 6 * kHour;
  ScoreRequest r = testing::browser_request(six, kD0 + 8 * kHour, kD0);
  const auto out =
      compute({event("intervalStart", "qovi.day.w1", six), threshold("qovi.day.w1", six + 1800, 5)},
              fixed_zone(3600), default_params(), r);
  ASSERT_TRUE(out.ok() && out->score);
  // The denominator is the time elapsed up to until, not the full day, which would give about
  // 0.071.
  EXPECT_NEAR(out->score->coverage, 0.2125, 1e-12);  // 0.85 × 2/8
  EXPECT_TRUE(out->score->partial);
}

TEST(Compute, WholeDayGivesADaySummary) {
  ScoreRequest r = afternoon_request();
  r.whole_day = true;
  // 06:00 the next day, so the requested day is over, while until stays at 14:00.
  r.now = kD0 + 30 * kHour;
  const auto out = compute(afternoon(), fixed_zone(3600), default_params(), r);
  ASSERT_TRUE(out.ok());
  ASSERT_TRUE(out->day_summary);
  EXPECT_GE(out->day_summary->score, 0);
  EXPECT_LE(out->day_summary->score, 100);
  EXPECT_TRUE(out->reserve);
}

TEST(Compute, EarlierDaysFormTheHistory) {
  const double since = kD0 - 3 * 86400;
  const double now = kD0 + 14 * kHour;
  // Sixty minutes in window 2 make 12 thresholds, 21600 / 13 ≈ 1661.5 s apart. The three earlier
  // days get them all; on the requested day now falls two hours into the window, so only four are
  // written.
  const auto events = testing::browser_ledger(fixed_zone(3600), since, now,
                                              [](int, int w) { return w == 2 ? 60 : 0; });
  const auto out = compute(events, fixed_zone(3600), default_params(),
                           testing::browser_request(since, now, kD0));
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out->history.size(), 3u);
  // Nearest day first, with ages counted back from the requested day.
  EXPECT_EQ(out->history[0].age, 1);
  EXPECT_EQ(out->history[2].age, 3);
  // The weight is the observed fraction of the day, which score_past_day caps at 1.
  for (const PastDayScore& p : out->history) {
    EXPECT_GT(p.weight, 0);
    EXPECT_LE(p.weight, 1);
  }
}

// Clocks going back from 00:30 to 22:30 of the day before: a threshold after the change belongs
// to the earlier local day, whose key an earlier threshold already claimed, yet among the
// requested day's own thresholds it is the first of its key and counts.
TEST(Compute, DayThresholdsClaimKeysAmongThemselves) {
  // Local midnight happens twice here, at kD0 and two hours later. local_to_utc picks the larger
  // offset, +1 h, so kD0 is still the day's midnight.
  const TimeZoneSpec zone{"retour", {{static_cast<std::int64_t>(kD0) + 1800, -3600}}, 3600};
  // 45 minutes after kD0 would read 00:45 at +1 h; at −1 h it reads two hours less.
  const double second_pass = kD0 + 2700;                                            // 22:45 again
  const std::vector<UsageEvent> events = {threshold("qovi.day.w3", kD0 - 3600, 5),  // 23:00
                                          threshold("qovi.day.w3", second_pass, 5)};
  const auto out = compute(events, zone, default_params(), request_for_day(kD0 + 6 * kHour));
  ASSERT_TRUE(out.ok()) << out.error().message;
  // The 23:00 threshold lies before kD0 and must neither be counted nor suppress the later one.
  EXPECT_EQ(out->stats.threshold_events, 1u);
  EXPECT_EQ(out->stats.points, std::vector<double>{second_pass});
}

}  // namespace
}  // namespace qovi::core
