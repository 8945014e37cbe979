#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.h"
#include "reserve.h"

namespace qovi::core {
namespace {

using testing::at;

const EngineParams kParams = default_params();
const ZoneTable kUtc = build_zone_table(testing::fixed_zone(0));
const detail::EngineContext kCtx{kUtc, kParams, at(23)};

detail::Simulation one_step(double start, std::span<const double> marks,
                            const std::map<std::int64_t, std::int32_t>& ratings = {}) {
  const double q[] = {start};
  return detail::simulate_reserve(kCtx, marks, {}, start, start + 300, q, ratings);
}

TEST(Reserve, QuietDaytimeStep) {
  const auto sim = one_step(at(12), {});
  EXPECT_EQ(*sim.values[0], 85);  // the value at the step's start
  const auto& s = sim.final_state;
  // C = 95 + ((100 − 95)/12)/277; room = C − 85; no mark ever: full idle recovery 0.021/12.
  const double capacity = 95 + (5.0 / 12) / 277;
  EXPECT_NEAR(s.capacity, capacity, 1e-12);
  EXPECT_NEAR(s.reserve, 85 + (capacity - 85) * 0.021 / 12, 1e-12);
  EXPECT_EQ(s.fatigue, 0);
  EXPECT_NEAR(s.load_average, 16.15 - (16.15 / 12) / 240, 1e-12);
}

TEST(Reserve, BurstOfMarks) {
  std::vector<double> marks;
  for (int i = 0; i < 12; ++i) marks.push_back(at(12) + 20 * i);
  const auto s = one_step(at(12), marks).final_state;
  // 12 marks = 60 weighted minutes, one re-engagement: I = 0.087 + 0.06·60 = 3.687, Lg = 1.
  const double load = 0.087 + 3.6;
  EXPECT_NEAR(s.capacity, 95 + (5.0 / 12) / 277 - 0.057 * load, 1e-12);
  EXPECT_NEAR(s.reserve, 85 - load, 1e-12);  // no recovery while active
  EXPECT_NEAR(s.fatigue, (0.5 + 0.45 * 60) * std::exp(-5.0 / 45), 1e-12);  // 24.608
  EXPECT_NEAR(s.load_average, 16.15 + ((28.8 * load - 16.15) / 12) / 240, 1e-12);
  EXPECT_NEAR(s.shown(), 85 - load - 27.5 * std::exp(-5.0 / 45), 1e-12);
}

TEST(Reserve, QuietNightStepWithRating) {
  // 23:30 belongs to the next day's night: its rating 100 makes Sr = 1 + 50·0.3/50 = 1.3.
  const std::map<std::int64_t, std::int32_t> ratings{{static_cast<std::int64_t>(at(24)), 100}};
  const double capacity = 95 + (5.0 / 12) / 277;
  const auto rated = one_step(at(23, 30), {}, ratings).final_state;
  EXPECT_NEAR(rated.reserve, 85 + (capacity - 85) * 0.059 * 1.3 / 12, 1e-12);
  // 06:00 reads the current day's rating.
  const std::map<std::int64_t, std::int32_t> today{{static_cast<std::int64_t>(at(0)), 0}};
  const auto early = one_step(at(6), {}, today).final_state;
  EXPECT_NEAR(early.reserve, 85 + (capacity - 85) * 0.059 * 0.7 / 12, 1e-12);
}

TEST(Reserve, GapStepLeavesStateAndConsumesMarks) {
  const Interval gap{at(12), at(12, 10)};
  const double marks[] = {at(12, 1)};
  const double q[] = {at(12, 5), at(12, 20)};
  const auto sim = detail::simulate_reserve(kCtx, marks, {&gap, 1}, at(12), at(12, 10), q, {});
  EXPECT_EQ(*sim.values[0], 85);
  EXPECT_EQ(sim.final_state.reserve, 85);
  EXPECT_EQ(sim.final_state.capacity, 95);
  EXPECT_EQ(*sim.values[1], 85);  // past the end: the final value
}

TEST(Reserve, QueriesAroundTheSimulation) {
  testing::EngineRun run({testing::event("intervalStart", "qovi.day.w2", at(12))}, at(14));
  const std::map<std::int64_t, std::int32_t> none;
  const double instants[] = {at(11), at(12, 2), at(15)};
  const auto values =
      detail::reserve_at_times(run.ctx(), run.prepared, {}, {instants, {}, &none, {}});
  EXPECT_FALSE(values[0]);    // before the start
  EXPECT_EQ(*values[1], 85);  // the start of its step
  EXPECT_TRUE(values[2]);     // the final value
  // Only boots and no since: nothing to start from.
  testing::EngineRun boots({testing::event("boot", "b", at(12))}, at(14));
  EXPECT_FALSE(
      detail::reserve_at_times(boots.ctx(), boots.prepared, {}, {instants, {}, &none, {}})[1]);
}

TEST(Reserve, IdleDaySettlesWithinBounds) {
  // 36 h without a mark: R rises towards C, C towards 100.
  const double q[] = {at(-12)};
  const auto sim = detail::simulate_reserve(kCtx, {}, {}, at(-12), at(24), q, {});
  EXPECT_GT(sim.final_state.reserve, 85);
  EXPECT_LE(sim.final_state.reserve, sim.final_state.capacity);
  EXPECT_GT(sim.final_state.capacity, 95);
  EXPECT_LE(sim.final_state.capacity, 100);
}

}  // namespace
}  // namespace qovi::core
