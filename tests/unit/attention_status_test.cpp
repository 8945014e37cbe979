// The status object from an engine result, its exact text, the zones and the alert rules.
#include <gtest/gtest.h>

#include "attention/attention_status.h"
#include "attention/attention_tick.h"
#include "attention/compute_attention.h"
#include "attention/local_time.h"
#include "attention_support.h"

namespace qovi {
namespace {

using testing::kDayMs;
using testing::kHour;
using testing::kMin;
using testing::ScopedZone;
using testing::utc_ms;

// An engine result in which only the score varies. The reserve of 61.25 is exact in binary, so
// rounding it to one decimal is a true tie: 61.3 when halves go away from zero, 61.2 when they go
// to even.
core::ScoreResult scored(int32_t score) {
  core::ScoreResult r;
  r.score = core::ScoreBlock{0.425, score, 12, false, true};
  r.reserve = 61.25;
  r.stats.captured_minutes = 95;
  r.stats.episodes = 4;
  r.stats.continuity_minutes = 22;
  r.stats.episodes_per_hour = 1.3333333333333333;
  r.formula = "f";
  r.core = "c";
  return r;
}

TEST(AttentionStatus, FullObjectText) {
  // The zone decides where today begins; under UTC that is the same instant as day below.
  ScopedZone zone("UTC");
  const int64_t day = utc_ms(2026, 1, 15);
  const int64_t now = day + 10 * kHour;
  // 30 minutes today at 1500 and 15 at 500; yesterday's use and overlaps do not count twice.
  const std::vector<UsageSession> snapshot = {{day - kHour, day + 30 * kMin, 1500},
                                              {day + 10 * kMin, day + 20 * kMin, 1000},
                                              {now - 15 * kMin, now + kHour, 500}};
  // Weighted time is 30 * 1.5 + 15 * 0.5 = 52.5 minutes, shown as 53.0. The factor comes from the
  // unrounded value: 52.5 / 45 gives 1.17, while 53 / 45 would give 1.18. The last session runs an
  // hour past now and is cut there, which leaves its 15 minutes.
  EXPECT_EQ(full_status(scored(64), 123, now, snapshot).dump(),
            R"({"advice":"Pensez à faire des pauses entre vos sessions.","at":1768471200000,)"
            R"("capturedMinutes":95,"continuityMinutes":22,"core":"c","coverage":0.425,)"
            R"("disFactor":1.17,"episodes":4,"episodesPerHour":1.3333333333333333,)"
            R"("formula":"f","label":"Attention sollicitée","partial":true,"realMinutes":45.0,)"
            R"("reserve":61.3,"score":64,"since":123,"status":"ok","uncertainty":12,)"
            R"("weightedMinutes":53.0,"zone":2})");
}

TEST(AttentionStatus, WithoutScoreOrUse) {
  ScopedZone zone("UTC");
  core::ScoreResult r;
  // JSON has no NaN or infinity, so both values must come out as null. With no use at all the
  // factor is null too, rather than 0 / 0, while the minutes stay 0.0.
  r.stats.episodes_per_hour = std::nan("");
  r.reserve = HUGE_VAL;
  r.formula = "f";
  r.core = "c";
  EXPECT_EQ(full_status(r, 5, utc_ms(2026, 1, 15, 9), {}).dump(),
            R"({"advice":"Votre usage du navigateur reste maîtrisé.","at":1768467600000,)"
            R"("capturedMinutes":0,"continuityMinutes":null,"core":"c","coverage":null,)"
            R"("disFactor":null,"episodes":0,"episodesPerHour":null,"formula":"f",)"
            R"("label":"Attention préservée","partial":null,"realMinutes":0.0,"reserve":null,)"
            R"("score":null,"since":5,"status":"measuring","uncertainty":null,)"
            R"("weightedMinutes":0.0,"zone":0})");
  EXPECT_EQ(starting_status().dump(), R"({"status":"starting"})");
  EXPECT_EQ(error_status("requête invalide : x").dump(),
            R"({"error":"requête invalide : x","status":"error"})");
}

// The lower bounds 70, 50 and 35 belong to the better zone, anything below 35 is zone 4, negatives
// included, and zone 0 is kept for a missing score.
TEST(AttentionStatus, ZonesAndRounding) {
  const std::pair<int32_t, uint8_t> zones[] = {{100, 1}, {70, 1}, {69, 2}, {50, 2}, {49, 3},
                                               {35, 3},  {34, 4}, {0, 4},  {-3, 4}};
  for (auto [score, zone] : zones) {
    EXPECT_EQ(attention_zone(score), zone) << score;
    EXPECT_EQ(full_status(scored(score), 1, 2, {})["zone"], zone) << score;
  }
  EXPECT_EQ(attention_zone(std::nullopt), 0);
  EXPECT_STREQ(zone_text(4).label, "Attention saturée");
  EXPECT_STREQ(zone_text(3).label, "Attention fragmentée");
  EXPECT_EQ(round_half_away(2.5), 3.0);
  EXPECT_EQ(round_half_away(-2.5), -3.0);
  core::ScoreResult r = scored(60);
  // -0.25 in tenths is -2.5, a tie that goes to -3; rounding halves to even would print -0.2.
  r.reserve = -0.25;
  EXPECT_EQ(full_status(r, 1, 2, {})["reserve"].dump(), "-0.3");
}

TEST(AttentionStatus, DisFactorHalvesRoundAway) {
  ScopedZone zone("UTC");
  const int64_t day = utc_ms(2026, 1, 15);
  // 1000 ms at 1005 per mille: 100.5 rounds to 101, a factor of 1.01.
  const std::vector<UsageSession> s = {{day + 1000, day + 2000, 1005}};
  // The order of the arithmetic matters: 1.005 has no exact double, and 1.005 * 100 comes out just
  // under 100.5, which would round down to a factor of 1.0.
  EXPECT_EQ(full_status(scored(60), 1, day + kHour, s)["disFactor"].dump(), "1.01");
}

// One tick for the alert rules: minutes after the start of the run, the zone, whether an interval
// is open, and the action due.
struct AlertStep {
  int64_t minute;
  uint8_t zone;
  bool active;
  AlertAction expected;
};

// Plays the steps on a single AlertState, so the last zone and the times of earlier alerts carry
// over and the order of steps matters. snooze_until is an absolute time on the same clock as t0,
// not a duration.
void run_alerts(const char* name, const std::vector<AlertStep>& steps, int64_t snooze_until = 0) {
  AlertState alerts;
  alerts.snooze_until_ms = snooze_until;
  const int64_t t0 = 10 * kHour;
  for (const AlertStep& s : steps) {
    EXPECT_EQ(alert_rules(alerts, s.zone, s.active, t0 + s.minute * kMin), s.expected)
        << name << " at minute " << s.minute;
    // The zone is remembered on silent and inactive ticks too. That is why an entry into zone 3
    // missed while inactive is not announced later: by then it is no longer an entry.
    EXPECT_EQ(alerts.last_zone, s.zone) << name;
  }
}

TEST(AlertRules, Orange) {
  using enum AlertAction;
  run_alerts("entering 3 from 2 once",
             {{0, 2, true, None}, {1, 3, true, Orange}, {2, 3, true, None}});
  // The entry at minute 30 is held back and does not restart the hour, so the one at 61 is
  // measured from minute 0.
  run_alerts("at most once an hour", {{0, 3, true, Orange},
                                      {1, 2, true, None},
                                      {30, 3, true, None},
                                      {31, 2, true, None},
                                      {61, 3, true, Orange}});
  run_alerts("an inactive entry is never announced",
             {{0, 2, true, None}, {1, 3, false, None}, {2, 3, true, None}});
  run_alerts("not from 4", {{0, 4, true, Red}, {1, 3, true, None}});
}

TEST(AlertRules, Red) {
  using enum AlertAction;
  std::vector<AlertStep> steps;
  // The gap must exceed 30 minutes: minute 30 is silent and 31 alerts, then 61 is silent and 62
  // alerts.
  for (int64_t m = 0; m <= 65; ++m) {
    steps.push_back({m, 4, true, (m == 0 || m == 31 || m == 62) ? Red : None});
  }
  run_alerts("entry, then every first tick past 30 minutes", steps);
  // Unlike orange, red needs no fresh entry: the zone has been 4 since minute 0, and the first
  // active tick alerts.
  run_alerts("needs an open interval",
             {{0, 4, false, None}, {1, 4, false, None}, {31, 4, true, Red}});
  // The orange alert one minute earlier does not hold back a red one.
  run_alerts("from 3", {{0, 3, true, Orange}, {1, 4, true, Red}});
  // The snooze ends at its own instant, so minute 29 is silent and minute 30 alerts. The alert is
  // delayed, not lost.
  run_alerts("snoozed for 30 minutes",
             {{0, 4, true, None}, {29, 4, true, None}, {30, 4, true, Red}}, 10 * kHour + 30 * kMin);
}

// Only success is checked, not the score: the engine must accept the zone table and the sessions
// at each hour around the changes.
TEST(ComputeAttention, RealEngineScoresEveryHourAcrossClockChanges) {
  for (const char* zone_name : {"Europe/Paris", "America/Santiago", "Australia/Lord_Howe"}) {
    ScopedZone zone(zone_name);
    for (int64_t start :
         {utc_ms(2026, 3, 27), utc_ms(2026, 4, 3), utc_ms(2026, 9, 4), utc_ms(2026, 10, 23)}) {
      const int64_t since = start - 10 * kDayMs;
      std::vector<UsageSession> sessions;
      // Sessions run to the end of the four days, so for the earlier values of now the engine is
      // also handed use that lies in the future.
      for (int64_t t = since; t < start + 4 * kDayMs; t += kHour) {
        sessions.push_back({t, t + 20 * kMin, 1000});
      }
      for (int64_t now = start; now < start + 4 * kDayMs; now += kHour) {
        auto result = compute_attention(since, sessions, now, local_zone_spec(now, zone_name));
        EXPECT_TRUE(result.ok()) << zone_name << " " << now << ": " << result.error();
      }
    }
  }
}

// The offset probed at every whole hour, as plainly as it can be written.
core::TimeZoneSpec hourly_zone_spec(int64_t now_ms) {
  // Covers 37 days back (3,196,800 s) to at least 47 hours ahead (169,200 s). A change is stamped
  // with the first whole UTC hour that shows the new offset, so one at 15:30 UTC, as on Lord Howe,
  // is listed at 16:00. local_zone_spec has to follow the same convention to match.
  core::TimeZoneSpec spec;
  const int64_t s0 = now_ms / 1000 - 3'196'800;
  int32_t o = local_offset_s(s0);
  spec.default_offset = o;
  // The limit is tested before h advances, so the last probe is the first whole hour after it.
  for (int64_t h = s0 - s0 % 3600; h <= now_ms / 1000 + 169'200;) {
    h += 3600;
    const int32_t u = local_offset_s(h);
    if (u != o) spec.transitions.emplace_back(h, u);
    o = u;
  }
  return spec;
}

TEST(ComputeAttention, ZoneTableMatchesAnHourlyProbe) {
  for (const char* name : {"Europe/Paris", "America/Santiago", "Australia/Lord_Howe", "Asia/Tehran",
                           "Pacific/Apia", "UTC"}) {
    ScopedZone zone(name);
    // A step of about 29 days is shorter than the 37-day window, so successive windows overlap and
    // no change slips between them. The odd hours and minutes move now to a different place within
    // the hour each time.
    for (int64_t now = utc_ms(2011, 11, 1); now < utc_ms(2027, 1, 1);
         now += 701 * kHour + 7 * kMin) {
      core::TimeZoneSpec fast = local_zone_spec(now, std::nullopt);
      core::TimeZoneSpec plain = hourly_zone_spec(now);
      ASSERT_EQ(fast.default_offset, plain.default_offset) << name << " " << now;
      ASSERT_EQ(fast.transitions, plain.transitions) << name << " " << now;
    }
  }
}

TEST(ComputeAttention, ZoneSpec) {
  ScopedZone zone("Europe/Paris");
  const int64_t now = utc_ms(2026, 3, 28, 12);
  core::TimeZoneSpec spec = local_zone_spec(now, "Europe/Paris");
  EXPECT_EQ(spec.name, "Europe/Paris");
  // The default offset is the one in force 37 days before now, still winter time; the change 13
  // hours ahead is listed as a transition.
  EXPECT_EQ(spec.default_offset, 3600);
  ASSERT_EQ(spec.transitions.size(), 1u);
  EXPECT_EQ(spec.transitions[0],
            (std::pair<int64_t, int32_t>{utc_ms(2026, 3, 29, 1) / 1000, 7200}));
  EXPECT_EQ(local_zone_spec(now, std::nullopt).name, "local");
  // A name that is not valid UTF-8 is replaced by "local", the same as no name; a valid name
  // outside ASCII is kept.
  EXPECT_EQ(local_zone_spec(now, std::string("\xff\xfe")).name, "local");
  EXPECT_EQ(local_zone_spec(now, std::string("Zone \xc3\xa9")).name, "Zone \xc3\xa9");
  core::ScoreRequest r = attention_request(1'500, now);
  EXPECT_EQ(r.since, 1.5);
  EXPECT_EQ(r.profile, "extended");
  // Midnight in Paris on the 28th is 23:00 UTC on the 27th, and the request counts in seconds, not
  // milliseconds.
  EXPECT_EQ(r.day, static_cast<double>(utc_ms(2026, 3, 27, 23)) / 1000);
  EXPECT_EQ(r.until, r.now);
  EXPECT_TRUE(r.with_score);
  EXPECT_FALSE(r.history);
}

}  // namespace
}  // namespace qovi
