#pragma once
// The daily score: the three-term formula, the rating term, the blend with earlier days and
// the scoring of past days. Internal to the library.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine.h"

namespace qovi::core::detail {

struct WindowTotals {
  std::int32_t captured_minutes = 0;
  bool long_run = false;
};

std::optional<std::int32_t> parse_dash_suffix(std::optional<std::string_view> detail);
WindowTotals window_thresholds(std::span<const Event* const> thresholds);
std::uint32_t count_episodes(const EngineParams& params, std::span<const double> points);
double score_formula(const EngineParams& params, std::span<const double> points,
                     double captured_minutes, double hours, std::optional<std::int32_t> continuity,
                     bool long_run);
double rating_term(const EngineParams& params, std::optional<std::int32_t> rating);
// `observed_fraction` is P0, the observed part of the requested day.
double blend_with_history(const EngineParams& params, double score, double observed_fraction,
                          std::span<const PastDayScore> history);

// What the statistics and the score block both read from a day with a span.
struct DayFigures {
  double observed = 0;
  double hours = 0;
  WindowTotals totals;
  std::optional<std::int32_t> continuity;
  double raw = 0;
  double adjusted = 0;  // with the rating term, clamped to 0–100
};

DayFigures day_figures(const EngineContext& ctx, const DayIntervals& di, bool whole_day,
                       std::optional<std::int32_t> rating);

std::optional<DaySummary> score_past_day(const EngineContext& ctx, const Timeline& tl, double d0,
                                         std::optional<std::int32_t> rating, Profile profile);
std::vector<PastDayScore> history_pass(const EngineContext& ctx, const Timeline& tl, double day,
                                       const std::map<std::int64_t, std::int32_t>& ratings,
                                       Profile profile);

}  // namespace qovi::core::detail
