// Properties that hold whatever the input: order, a shift in time, the bounds of each figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "engine_fixture.h"
#include "reserve.h"

namespace qovi::core {
namespace {

using testing::at;
using testing::kDay0;

// Events of every kind over three days before and the requested day, at distinct instants.
std::vector<UsageEvent> random_events(std::mt19937_64& rng, std::size_t n) {
  // Threshold takes three of the nine entries, so about a third of the events carry minutes. The
  // ids and details below mix matching texts with ones that fit nothing, such as "elsewhere" and
  // "usage-abc", so ignored input is exercised too.
  static const char* kinds[] = {"intervalStart", "threshold",   "threshold",
                                "threshold",     "intervalEnd", "rearm",
                                "down",          "boot",        "other"};
  static const char* ids[] = {"qovi.day.w0", "qovi.day.w1", "qovi.day.w2",
                              "qovi.day.w3", "qovi.day",    "elsewhere"};
  static const char* details[] = {"",         "usage-5",   "usage-10",
                                  "usage-45", "usage-360", "categories:kids",
                                  "x.down",   "x.down|",   "usage-abc"};
  // Draws count steps of 5 seconds. The largest, 69119, gives 345595 s after the start, which is 5
  // s before the end of the requested day.
  std::uniform_int_distribution<int> second(0, 4 * 86400 / 5 - 1);
  std::set<int> used;
  std::vector<UsageEvent> out;
  while (out.size() < n) {
    const int s = second(rng);
    // A repeated instant is drawn again, because two events at one time would have no order of
    // their own once shuffled. The loop ends only while n is at most 69120; the callers here ask
    // for at most 609.
    if (!used.insert(s).second) continue;
    const double ts = kDay0 - 3 * 86400 + 5.0 * s;
    std::string d = details[rng() % std::size(details)];
    // The bare "x.down|" gets an instant up to 3599 s before the event itself. The shift test
    // reads this number back, so it must be present after each such bar.
    if (d == "x.down|") d += std::to_string(ts - static_cast<double>(rng() % 3600));
    UsageEvent e{kinds[rng() % std::size(kinds)], ids[rng() % std::size(ids)], std::nullopt, ts};
    // An empty text stands for an event without detail, so the optional stays unset.
    if (!d.empty()) e.detail = d;
    out.push_back(e);
  }
  return out;
}

// `day` is the requested local midnight: kDay0 in UTC, two hours earlier in Paris in June.
ScoreRequest random_request(std::mt19937_64& rng, double day = kDay0) {
  // The current time falls on a whole hour, 8 to 23 hours after the requested midnight, so some
  // events can lie after it.
  const double now = day + 3600 * static_cast<double>(8 + rng() % 16);
  ScoreRequest r = testing::browser_request(day - 2 * 86400, now, day);
  r.whole_day = rng() % 3 == 0;
  r.profile = rng() % 2 ? "standard" : "extended";
  // Half the requests carry a rating, from -20 to 119, so values on both sides of 0 to 100 are
  // tried as well.
  if (rng() % 2) r.rating = static_cast<std::int32_t>(rng() % 140) - 20;
  return r;
}

// Compares two results, where the instants of `b` lie `shift` seconds before those of `a`. Whole
// figures must match exactly and computed ones within a small tolerance. A failed ASSERT leaves
// this helper only, not the calling test, but it does stop the reads of an empty optional or past
// the end of the shorter vector.
void expect_same(const ScoreResult& a, const ScoreResult& b, double shift = 0) {
  ASSERT_EQ(a.score.has_value(), b.score.has_value());
  if (a.score) {
    EXPECT_EQ(a.score->score, b.score->score);
    EXPECT_NEAR(a.score->coverage, b.score->coverage, 1e-12);
  }
  ASSERT_EQ(a.reserve.has_value(), b.reserve.has_value());
  if (a.reserve) {
    EXPECT_NEAR(*a.reserve, *b.reserve, 1e-9);
  }
  EXPECT_EQ(a.stats.captured_minutes, b.stats.captured_minutes);
  EXPECT_EQ(a.stats.episodes, b.stats.episodes);
  EXPECT_EQ(a.stats.continuity_minutes, b.stats.continuity_minutes);
  ASSERT_EQ(a.stats.points.size(), b.stats.points.size());
  for (std::size_t i = 0; i < a.stats.points.size(); ++i) {
    // With a shift of 3600, a point at 10:00 in `a` must stand at 09:00 in `b`. Exact equality
    // works because event times and shifts are whole seconds, which a double holds without
    // rounding.
    EXPECT_EQ(a.stats.points[i] - shift, b.stats.points[i]);
  }
  ASSERT_EQ(a.history.size(), b.history.size());
  for (std::size_t i = 0; i < a.history.size(); ++i) {
    EXPECT_NEAR(a.history[i].score, b.history[i].score, 1e-9);
    EXPECT_EQ(a.history[i].age, b.history[i].age);
  }
  // Only the number of gaps is compared here, not their bounds.
  EXPECT_EQ(a.gaps.size(), b.gaps.size());
}

// The same events and the same request are scored twice, the second time in shuffled order. As no
// two events share an instant, time alone fixes one order for them.
TEST(Metamorphic, PermutingDistinctInstantsChangesNothing) {
  std::mt19937_64 rng(20240612);
  for (int round = 0; round < 40; ++round) {
    auto events = random_events(rng, 10 + rng() % 400);
    const ScoreRequest r = random_request(rng, kDay0 - 7200);
    const auto a = compute(events, testing::paris_2024(), default_params(), r);
    std::shuffle(events.begin(), events.end(), rng);
    const auto b = compute(events, testing::paris_2024(), default_params(), r);
    ASSERT_TRUE(a.ok() && b.ok());
    expect_same(*a, *b);
  }
}

TEST(Metamorphic, ShiftingEverythingUnderAMatchingZone) {
  // The same local times seen from a zone Δ further east: every instant moves by −Δ.
  std::mt19937_64 rng(7);
  // One hour and five hours move in opposite directions; 9000 s is two and a half hours, so an
  // offset that is not a whole hour is covered too.
  for (double shift : {3600.0, -5 * 3600.0, 9000.0}) {
    for (int round = 0; round < 15; ++round) {
      auto events = random_events(rng, 10 + rng() % 300);
      ScoreRequest r = random_request(rng);
      // This run must come before the loop below, which moves the events in place.
      const auto a = compute(events, testing::fixed_zone(0), default_params(), r);
      for (UsageEvent& e : events) {
        e.ts -= shift;
        // The instant inside the detail has to move with the event, or the two would drift apart
        // by the shift. Seven characters are skipped, the length of "x.down|"; a plain "x.down"
        // holds no instant and stays as it is.
        if (e.detail && e.detail->starts_with("x.down|")) {
          e.detail = "x.down|" + std::to_string(std::stod(e.detail->substr(7)) - shift);
        }
      }
      r.now -= shift;
      r.day -= shift;
      r.until -= shift;
      *r.since -= shift;
      // Local time is unchanged: an event at 10:00 UTC moves to 09:00 UTC, which a zone one hour
      // east still shows as 10:00.
      const auto b = compute(events, testing::fixed_zone(static_cast<std::int32_t>(shift)),
                             default_params(), r);
      ASSERT_TRUE(a.ok() && b.ok());
      expect_same(*a, *b, shift);
    }
  }
}

// Events whose texts the caller holds, many sharing one text as the browser's do, score
// exactly as the copied events.
TEST(Metamorphic, ReferencedTextsScoreAsCopiedOnes) {
  std::mt19937_64 rng(1312);
  for (int round = 0; round < 30; ++round) {
    const auto events = random_events(rng, 10 + rng() % 500);
    // The views in `refs` point into these strings, so the pool must outlive the call to
    // compute_refs. Later inserts do not move the nodes of a set, so earlier views stay valid.
    std::set<std::string, std::less<>> pool;  // one copy of each text
    auto shared = [&pool](const std::string& text) {
      // For a text already in the pool, insert returns the existing element, so equal texts share
      // one address.
      return std::string_view(*pool.insert(text).first);
    };
    std::vector<UsageEventRef> refs;
    for (const UsageEvent& e : events) {
      std::optional<std::string_view> detail;
      if (e.detail) detail = shared(*e.detail);
      refs.push_back({shared(e.kind), shared(e.id), detail, e.ts});
    }
    const ScoreRequest r = random_request(rng, kDay0 - 7200);
    const auto a = compute(events, testing::paris_2024(), default_params(), r);
    const auto b = compute_refs(refs, testing::paris_2024(), default_params(), r);
    ASSERT_TRUE(a.ok() && b.ok());
    // No tolerance is given: both calls must arrive at identical doubles.
    EXPECT_EQ(a->reserve, b->reserve);
    EXPECT_EQ(a->stats.points, b->stats.points);
    EXPECT_EQ(a->stats.smoothed_score, b->stats.smoothed_score);
    EXPECT_EQ(a->stats.captured_minutes, b->stats.captured_minutes);
    EXPECT_EQ(a->history, b->history);
    EXPECT_EQ(a->rearm_times, b->rearm_times);
    EXPECT_EQ(a->gaps, b->gaps);
    ASSERT_EQ(a->score.has_value(), b->score.has_value());
    if (a->score) {
      EXPECT_EQ(a->score->score, b->score->score);
    }
  }
}

TEST(Metamorphic, FiguresStayInBounds) {
  std::mt19937_64 rng(42);
  int scored = 0;
  for (int round = 0; round < 60; ++round) {
    EngineParams params = default_params();
    // Odd rounds score by formula and even rounds in the default mode, 30 rounds each.
    if (round % 2) params.mode = "formula";
    const auto out = compute(random_events(rng, 10 + rng() % 600), testing::paris_2024(), params,
                             random_request(rng, kDay0 - 7200));
    ASSERT_TRUE(out.ok());
    if (out->score) {
      ++scored;
      EXPECT_GE(out->score->score, 0);
      EXPECT_LE(out->score->score, 100);
      EXPECT_GE(out->score->coverage, 0);
      EXPECT_LE(out->score->coverage, 0.85);
    }
    // A figure may be absent, so only those present are checked.
    for (auto s : {out->stats.raw_score, out->stats.adjusted_score, out->stats.smoothed_score}) {
      if (s) {
        EXPECT_TRUE(*s >= 0 && *s <= 100) << *s;
      }
    }
    if (out->reserve) {
      EXPECT_TRUE(*out->reserve >= 0 && *out->reserve <= 100);
    }
  }
  EXPECT_GT(scored, 20);  // the inputs do reach the score
}

TEST(Metamorphic, ReserveStateBoundsOnRandomMarks) {
  std::mt19937_64 rng(99);
  const ZoneTable zone = build_zone_table(testing::paris_2024());
  const EngineParams params = default_params();
  const detail::EngineContext ctx{zone, params, at(20)};
  for (int round = 0; round < 30; ++round) {
    std::vector<double> marks;
    // Zero marks is a possible draw. Unlike the random events above, marks may share an instant.
    const int n = static_cast<int>(rng() % 3000);
    for (int i = 0; i < n; ++i) marks.push_back(at(-48) + static_cast<double>(rng() % (68 * 3600)));
    std::sort(marks.begin(), marks.end());
    std::vector<double> queries;
    for (int i = 0; i < 50; ++i)
      queries.push_back(at(-50) + static_cast<double>(rng() % (72 * 3600)));
    // The rating, from -100 to 199, is keyed by the UTC instant of the Paris midnight that begins
    // the day holding at(0).
    const std::map<std::int64_t, std::int32_t> ratings{
        {static_cast<std::int64_t>(local_midnight(zone, at(0))),
         static_cast<int>(rng() % 300) - 100}};
    // The queries reach from 2 hours before the simulated span to 2 hours after it and are not
    // sorted. One before the start can have no value, hence the check in the last loop.
    const auto sim = detail::simulate_reserve(ctx, marks, {}, at(-48), at(20), queries, ratings);
    const auto& s = sim.final_state;
    EXPECT_TRUE(s.capacity >= 10 && s.capacity <= 100);
    EXPECT_TRUE(s.reserve >= 0 && s.reserve <= s.capacity);
    EXPECT_TRUE(s.fatigue >= 0 && s.fatigue <= 30);
    for (const auto& v : sim.values) {
      if (v) {
        EXPECT_TRUE(*v >= 0 && *v <= 100);
      }
    }
  }
}

}  // namespace
}  // namespace qovi::core
