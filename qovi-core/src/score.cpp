/*
 * Turns a day's threshold events into a score from 0 to 100. window_thresholds adds up the
 * minutes, count_episodes counts the bursts, and score_formula joins both with continuity; the
 * rating is added afterwards and the sum clamped. day_figures does this for a requested day,
 * score_past_day for one earlier day. history_pass repeats the latter going backwards, and
 * blend_with_history averages a list of that kind into a score. The functions keep no state
 * between calls.
 */
#include "score.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "numeric.h"

namespace qovi::core::detail {

// Reads the number after the last "-": "usage-15" and "usage-+15" both give 15. Text without a
// dash is read whole, and an empty rest gives nothing.
std::optional<std::int32_t> parse_dash_suffix(std::optional<std::string_view> detail) {
  if (!detail) return std::nullopt;
  std::string_view text = *detail;
  if (auto dash = text.rfind('-'); dash != std::string_view::npos) text = text.substr(dash + 1);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Decimal digits only (no sign is left after the last "-" and the "+"), within an i32.
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested at each digit, so value stays far below the 64-bit limit however long the text is.
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

namespace {

// Per window id, its highest threshold minutes. A day has a few windows, looked up in a short
// list; an input with many ids moves on to a hash table.
class HighestByWindow {
 public:
  // The ids are kept as views, so their text must outlive this object. Use the returned reference
  // before the next lookup: the move to the table leaves references into the list stale.
  std::optional<std::int32_t>& operator[](std::string_view id) {
    if (map_.empty()) {
      for (std::size_t i = 0; i < count_; ++i) {
        if (same_text(few_[i].first, id)) return few_[i].second;
      }
      if (count_ < few_.size()) {
        few_[count_] = {id, std::nullopt};
        return few_[count_++].second;
      }
      // The 17th distinct id copies the 16 listed ones. From then on map_ is not empty, which is
      // what sends lookups and each() to it.
      for (const auto& [known, best] : few_) map_.emplace(known, best);
    }
    return map_[id];
  }

  // The table has no fixed order, so a visitor must not depend on one.
  template <class Visit>
  void each(Visit&& visit) const {
    if (map_.empty()) {
      for (std::size_t i = 0; i < count_; ++i) visit(few_[i].second);
    } else {
      for (const auto& [id, best] : map_) visit(best);
    }
  }

 private:
  std::array<std::pair<std::string_view, std::optional<std::int32_t>>, 16> few_{};
  std::size_t count_ = 0;
  std::unordered_map<std::string_view, std::optional<std::int32_t>, TextHash> map_;
};

}  // namespace

// Thresholds of one window are running totals, so only the highest counts: 5, 10 and 15 in one
// window and 30 in another give 45, not 60.
WindowTotals window_thresholds(std::span<const Event* const> thresholds) {
  HighestByWindow highest;
  for (const Event* e : thresholds) {
    if (!e->window) continue;
    auto& best = highest[e->id()];
    const auto minutes = e->minutes;  // parse_dash_suffix of the detail
    if (minutes && (!best || *minutes > *best)) best = minutes;
  }
  std::int64_t sum = 0;
  WindowTotals totals;
  highest.each([&](const std::optional<std::int32_t>& minutes) {
    if (!minutes) return;
    sum += *minutes;
    // Tested per window, not on the sum: two windows of 200 minutes capture 400 without being a
    // long run.
    if (*minutes >= 360) totals.long_run = true;
  });
  totals.captured_minutes =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
  return totals;
}

// A new episode needs a distance strictly above the gap. With a gap of 20 minutes, points at 0,
// 600, 1800 and 3001 s are 600, 1200 and 1201 s apart and make two episodes.
std::uint32_t count_episodes(const EngineParams& params, std::span<const double> points) {
  if (points.empty()) return 0;
  std::vector<double> sorted(points.begin(), points.end());
  if (!std::is_sorted(sorted.begin(), sorted.end())) std::sort(sorted.begin(), sorted.end());
  const double gap = params.episode_gap_min * 60;
  std::uint32_t episodes = 1;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i] - sorted[i - 1] > gap) ++episodes;
  }
  return episodes;
}

// Expects three weights. The first two terms fall exponentially from their full weight as minutes
// and episodes per hour grow; the third rises with continuity up to its cap, and an absent
// continuity counts as zero. The result is not clamped here, since callers add the rating first.
double score_formula(const EngineParams& params, std::span<const double> points,
                     double captured_minutes, double hours, std::optional<std::int32_t> continuity,
                     bool long_run) {
  const double episodes = count_episodes(params, points);
  const double volume = std::exp(-captured_minutes / params.captured_scale);
  const double fragmentation =
      std::exp(-(episodes / std::max(hours, 0.25)) / params.episode_rate_scale);
  const double minutes = continuity ? *continuity : 0;
  const double steadiness = clamp(minutes / params.continuity_cap_min * 100, 0, 100);
  const auto& w = params.weights;
  double raw = 100 * w[0] * volume + 100 * w[1] * fragmentation + w[2] * steadiness;
  if (long_run) raw = std::min(raw, params.long_run_cap);
  return raw;
}

// A rating of 50 is neutral, 100 adds the whole span and 0 takes it off. No rating acts like 50.
double rating_term(const EngineParams& params, std::optional<std::int32_t> rating) {
  if (!rating) return 0;
  return (clamp(*rating, 0, 100) - 50) / 50 * params.rating_span;
}

// Weighted mean in which a past day loses weight with age. With a decay of 0.5, a score of 80 at
// fraction 0.5 and yesterday's 60 at weight 1 give (40 + 30) / (0.5 + 0.5) = 70.
double blend_with_history(const EngineParams& params, double score, double observed_fraction,
                          std::span<const PastDayScore> history) {
  double num = score * observed_fraction;
  double den = observed_fraction;
  for (const PastDayScore& past : history) {
    if (past.age <= 0) continue;
    const double w = std::pow(params.history_decay, past.age) * past.weight;
    num += past.score * w;
    den += w;
  }
  // With nothing observed and no usable past day the weights sum to zero, so the score is returned
  // unblended.
  return den > 0 ? num / den : score;
}

// The day must have a span: it is dereferenced without a test.
DayFigures day_figures(const EngineContext& ctx, const DayIntervals& di, bool whole_day,
                       std::optional<std::int32_t> rating) {
  const WindowSpan& span = *di.span;
  DayFigures f;
  f.observed = span.end - span.start - gap_total(span.gaps);
  f.hours = std::max(f.observed / 3600, 0.25);
  f.totals = window_thresholds(di.threshold_events);
  f.continuity = continuity(ctx, di.points, span.start, span.end, !whole_day, span.end, span.gaps);
  f.raw = score_formula(ctx.params, di.points, f.totals.captured_minutes, f.hours, f.continuity,
                        f.totals.long_run);
  f.adjusted = clamp(f.raw + rating_term(ctx.params, rating), 0, 100);
  return f;
}

std::optional<DaySummary> score_past_day(const EngineContext& ctx, const Timeline& tl, double d0,
                                         std::optional<std::int32_t> rating, Profile profile) {
  const double d1 = next_local_midnight(ctx.zone, d0);
  // day_marks is keyed by the day's midnight in whole seconds, so d0 must be exactly that local
  // midnight.
  auto day = tl.day_marks.find(saturate_i64(d0));
  if (day == tl.day_marks.end()) return std::nullopt;
  const std::vector<const Event*>& refs = day->second;
  const bool earlier = !tl.mark_times.empty() && tl.mark_times.front() < d0;
  const auto span = window_bounds(ctx, {d0, d1, refs, first_at_least(tl.mark_times, d1), ctx.now,
                                        tl.gaps, tl.boot_times, earlier, std::nullopt, profile});
  if (!span) return std::nullopt;

  std::vector<const Event*> thresholds;
  thresholds.reserve(refs.size());
  for (const Event* m : refs) {
    if (m->kind == Kind::threshold) thresholds.push_back(m);
  }
  // The minutes come from all the day's thresholds, but episodes and continuity only from the
  // instants kept here.
  const std::vector<double> points =
      kept_threshold_instants(ctx, thresholds, tl.rearm_times, tl.category_times, &tl.claims);
  const WindowTotals totals = window_thresholds(thresholds);
  const auto steady = continuity(ctx, points, d0, d1, false, d1, span->gaps);
  // Divides by the day's real length, which is 23 or 25 hours on a one-hour clock change. Twelve
  // hours seen out of 24 give 0.5, hence 8 hours below.
  const double fraction =
      std::min((span->end - span->start - gap_total(span->gaps)) / (d1 - d0), 1.0);
  // A past day counts as 16 hours at full observation.
  const double hours = std::max(16 * fraction, 0.25);
  const double raw =
      score_formula(ctx.params, points, totals.captured_minutes, hours, steady, totals.long_run);
  return DaySummary{clamp(raw + rating_term(ctx.params, rating), 0, 100), fraction};
}

// Nearest day first. Days without a result are skipped, so ages can have holes and are stored with
// each entry.
std::vector<PastDayScore> history_pass(const EngineContext& ctx, const Timeline& tl, double day,
                                       const std::map<std::int64_t, std::int32_t>& ratings,
                                       Profile profile) {
  std::vector<PastDayScore> history;
  const double today = static_cast<double>(local_day_index(ctx.zone, day));
  for (std::int64_t k = 1; k <= ctx.params.history_days; ++k) {
    // Steps back in local days, not in blocks of 86400 s: across a one-hour spring change two
    // midnights are only 82800 s apart.
    const double dk = local_to_utc(ctx.zone, (today - static_cast<double>(k)) * 86400);
    std::optional<std::int32_t> rating;
    if (auto r = ratings.find(saturate_i64(dk)); r != ratings.end()) rating = r->second;
    if (auto past = score_past_day(ctx, tl, dk, rating, profile)) {
      history.push_back({past->score, past->weight, static_cast<std::int32_t>(k)});
    }
  }
  return history;
}

}  // namespace qovi::core::detail
