/*
 * Builds the status objects that a tick stores and broadcasts. The full form joins the engine's
 * score with the zone text and with today's use, which is worked out here from the session
 * snapshot. That use is kept in two sums, real milliseconds and milliseconds multiplied by weight,
 * from which the minutes and the factor are derived. Figures without a value become null, so the
 * full form keeps the same keys.
 */
#include "attention/attention_status.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "attention/local_time.h"

namespace qovi {
namespace {

using nlohmann::json;

// Indexed by zone. Zone 0, no score, shows the same text as zone 1.
constexpr ZoneText kZones[] = {
    {"Attention préservée", "Votre usage du navigateur reste maîtrisé."},
    {"Attention préservée", "Votre usage du navigateur reste maîtrisé."},
    {"Attention sollicitée", "Pensez à faire des pauses entre vos sessions."},
    {"Attention fragmentée",
     "Vos sessions s'enchaînent. Une pause de 5 à 10 minutes aide à recharger votre réserve."},
    {"Attention saturée",
     "Votre réserve attentionnelle est basse. Faites une vraie pause, loin de l'écran."},
};

json number_or_null(std::optional<double> x) {
  // JSON has no NaN or infinity, so these become null like an absent value.
  if (!x || !std::isfinite(*x)) return nullptr;
  return *x;
}

template <class T>
json or_null(const std::optional<T>& x) {
  return x ? json(*x) : json(nullptr);
}

struct TodayUse {
  int64_t real_ms = 0;
  double weighted = 0;  // weight-milliseconds
};

TodayUse today_use(const std::vector<UsageSession>& snapshot, int64_t now) {
  const int64_t midnight = local_day_start(now);
  // A session over by midnight only trims later ones up to its end, which the cut to the day
  // trims anyway: the day's own sessions merge alike.
  std::vector<UsageSession> today;
  std::copy_if(snapshot.begin(), snapshot.end(), std::back_inserter(today),
               [midnight](const UsageSession& s) { return s.end_ms > midnight; });
  TodayUse use;
  // Merging first keeps overlapping sessions from counting twice. A session from 23:50 to 00:10
  // then adds only its 10 minutes after midnight.
  for (const UsageSession& s : merge_sessions(std::move(today))) {
    const int64_t start = std::max(s.start_ms, midnight);
    // Ends later than now, possible after the clock was set back, are cut off.
    const int64_t end = std::min(s.end_ms, now);
    if (start >= end) continue;
    use.real_ms += end - start;
    use.weighted += static_cast<double>(end - start) * s.weight;
  }
  return use;
}

}  // namespace

double round_half_away(double x) {
  return std::round(x);
}

uint8_t attention_zone(std::optional<int32_t> score) {
  if (!score) return 0;
  // Scores are whole numbers, so above 69 means from 70.
  if (*score > 69) return 1;
  if (*score > 49) return 2;
  if (*score >= 35) return 3;
  return 4;
}

ZoneText zone_text(uint8_t zone) {
  // An out-of-range zone falls back to entry 0 instead of reading past the table.
  return kZones[zone < 5 ? zone : 0];
}

json starting_status() {
  return json{{"status", "starting"}};
}

json error_status(const std::string& text) {
  return json{{"error", text}, {"status", "error"}};
}

json full_status(const core::ScoreResult& result, int64_t since, int64_t now,
                 const std::vector<UsageSession>& snapshot) {
  const std::optional<core::ScoreBlock>& block = result.score;
  const uint8_t zone = attention_zone(block ? std::optional<int32_t>(block->score) : std::nullopt);
  const ZoneText text = zone_text(zone);
  const TodayUse use = today_use(snapshot, now);
  const double real = static_cast<double>(use.real_ms);
  std::optional<double> reserve;
  // Kept to one decimal: 42.37 becomes 423.7, then 424, then 42.4.
  if (result.reserve) reserve = round_half_away(*result.reserve * 10) / 10;
  std::optional<double> dis_factor;
  // The quotient is the mean weight per mille: 1234 becomes 123.4, then 123, then 1.23. A day
  // without use would divide by zero, so the factor stays null.
  if (use.real_ms >= 1) dis_factor = round_half_away(use.weighted / real / 10) / 100;
  json s = json::object();
  s["status"] = block ? "ok" : "measuring";
  s["score"] = block ? json(block->score) : json(nullptr);
  s["uncertainty"] = block ? json(block->uncertainty) : json(nullptr);
  s["partial"] = block ? json(block->partial) : json(nullptr);
  s["coverage"] = block ? number_or_null(block->coverage) : json(nullptr);
  // Stored as an unsigned number, the only kind zone_of accepts when the tick reads it back for
  // the alerts.
  s["zone"] = zone;
  s["label"] = text.label;
  s["advice"] = text.advice;
  s["reserve"] = number_or_null(reserve);
  s["capturedMinutes"] = result.stats.captured_minutes;
  s["episodes"] = result.stats.episodes;
  s["realMinutes"] = round_half_away(real / 60'000.0);
  // 60,000 ms at the neutral weight of 1000 make one weighted minute, so 10 real minutes at weight
  // 500 count as 5.
  s["weightedMinutes"] = round_half_away(use.weighted / 60'000'000.0);
  s["disFactor"] = number_or_null(dis_factor);
  s["continuityMinutes"] = or_null(result.stats.continuity_minutes);
  s["episodesPerHour"] = number_or_null(result.stats.episodes_per_hour);
  s["since"] = since;
  s["at"] = now;
  s["formula"] = result.formula;
  s["core"] = result.core;
  return s;
}

}  // namespace qovi
