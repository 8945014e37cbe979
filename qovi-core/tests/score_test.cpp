#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.h"
#include "score.h"

namespace qovi::core {
namespace {

using testing::at;
using testing::EngineRun;
using testing::event;
using testing::threshold;

const EngineParams kParams = default_params();

TEST(Score, FormulaWorkedValues) {
  // No minutes, no episode, 90 minutes of continuity: 35 + 25 + 40.
  EXPECT_NEAR(detail::score_formula(kParams, {}, 0, 1, 90, false), 100, 1e-9);
  // M = 440 and no continuity: 35·e^−1 + 25·1 = 37.8758.
  EXPECT_NEAR(detail::score_formula(kParams, {}, 440, 1, std::nullopt, false), 37.8758, 1e-4);
  // Three points 20 minutes apart in one hour: 3 episodes, fragmentation e^−(3/1)/3 = e^−1.
  const double points[] = {0, 1200, 2400};
  EXPECT_EQ(detail::count_episodes(kParams, points), 3u);
  EXPECT_NEAR(detail::score_formula(kParams, points, 0, 1, std::nullopt, false),
              35 + 25 * std::exp(-1.0), 1e-9);
  // A long run caps the formula at 30.
  EXPECT_EQ(detail::score_formula(kParams, {}, 0, 1, 90, true), 30);
}

TEST(Score, EpisodesSplitOnMoreThanFifteenMinutes) {
  const double exactly[] = {0, 900, 1800};
  const double beyond[] = {0, 901};
  EXPECT_EQ(detail::count_episodes(kParams, exactly), 1u);
  EXPECT_EQ(detail::count_episodes(kParams, beyond), 2u);
  EXPECT_EQ(detail::count_episodes(kParams, {}), 0u);
}

TEST(Score, ParseDashSuffix) {
  struct Case {
    std::optional<std::string_view> detail;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"usage-45", 45},
      {"usage-+45", 45},
      {"45", 45},
      {"usage-", std::nullopt},
      {"usage-4x", std::nullopt},
      {"usage-+", std::nullopt},
      {"a-b-7", 7},
      {"usage-2147483647", 2147483647},
      {"usage-2147483648", std::nullopt},
      {"usage-++4", std::nullopt},
      {std::nullopt, std::nullopt},
      {"usage- 4", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::parse_dash_suffix(c.detail), c.value) << c.detail.value_or("(none)");
  }
}

TEST(Score, RatingTerm) {
  struct Case {
    std::optional<std::int32_t> rating;
    double term;
  } cases[] = {{100, 15}, {0, -15}, {50, 0}, {250, 15}, {-5, -15}, {75, 7.5}, {std::nullopt, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(detail::rating_term(kParams, c.rating), c.term);
}

TEST(Score, BlendWithHistory) {
  // (80·1 + 50·0.7) / (1 + 0.7) = 67.65, shown as 68.
  const PastDayScore yesterday{50, 1, 1};
  const double blended = detail::blend_with_history(kParams, 80, 1, {&yesterday, 1});
  EXPECT_NEAR(blended, 67.647, 1e-3);
  EXPECT_EQ(std::lround(blended), 68);
  // Nothing observed and no history: the day's own score.
  EXPECT_EQ(detail::blend_with_history(kParams, 42, 0, {}), 42);
  // Ages of 0 or less are skipped.
  const PastDayScore today{0, 1, 0};
  EXPECT_EQ(detail::blend_with_history(kParams, 80, 1, {&today, 1}), 80);
}

TEST(Score, WindowThresholdsTakeEachWindowsHighest) {
  EngineRun run({threshold("qovi.day.w1", at(7), 5), threshold("qovi.day.w1", at(8), 20),
                 threshold("qovi.day.w2", at(13), 360), threshold("other", at(14), 50),
                 event("threshold", "qovi.day.w3", at(19), "usage-x")},
                at(20));
  const auto totals = detail::window_thresholds(run.prepared.thresholds);
  EXPECT_EQ(totals.captured_minutes, 380);
  EXPECT_TRUE(totals.long_run);
}

// Past a handful of window ids the highest of each is still kept once: those seen before the
// many-th id and those after.
TEST(Score, WindowThresholdsOfManyIds) {
  std::vector<UsageEvent> events;
  for (int round = 0; round < 2; ++round) {
    for (int w = 0; w < 40; ++w) {
      events.push_back(threshold("qovi.day.w" + std::to_string(w), at(1 + round, w), 10 - 5 * round));
    }
  }
  EngineRun run(events, at(20));
  const auto totals = detail::window_thresholds(run.prepared.thresholds);
  EXPECT_EQ(totals.captured_minutes, 40 * 10);
  EXPECT_FALSE(totals.long_run);
}

TEST(Score, PastDayCountsSixteenHours) {
  // Yesterday: w1 observed from 06:00 to 12:00 with one threshold; the span of a past day is
  // cut off 8 h after its last mark only when the silence is longer.
  EngineRun run(
      {event("intervalStart", "qovi.day.w1", at(-18)), threshold("qovi.day.w1", at(-17), 5),
       event("intervalEnd", "qovi.day.w1", at(-12))},
      at(10));
  const auto past = detail::score_past_day(run.ctx(), run.timeline, testing::kDay0 - 86400,
                                           std::nullopt, detail::Profile::extended);
  ASSERT_TRUE(past);
  // Span 06:00 to 12:00: fraction 0.25; H = 4 h; one episode; continuity 90 (single point).
  EXPECT_DOUBLE_EQ(past->weight, 0.25);
  EXPECT_NEAR(past->score, 35 * std::exp(-5.0 / 440) + 25 * std::exp(-(1.0 / 4) / 3) + 40, 1e-9);
}

}  // namespace
}  // namespace qovi::core
