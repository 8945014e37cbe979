// The entry: validation, then the steps of one run in their fixed order.
#include <cmath>
#include <string>

#include "engine.h"
#include "numeric.h"
#include "qovi/core/compute.h"
#include "reserve.h"
#include "score.h"

namespace qovi::core {
namespace {

using detail::DayIntervals;
using detail::EngineContext;
using detail::Prepared;
using detail::Profile;
using detail::Timeline;

using Ratings = std::map<std::int64_t, std::int32_t>;

bool finite(double x) {
  return std::isfinite(x);
}

// Every sort compares instants, so a NaN or an infinity must not get in.
template <class Input>
std::optional<EngineError> non_finite_instant(std::span<const Input> events,
                                              const ScoreRequest& r) {
  auto refuse = [](const char* field) {
    return EngineError{std::string(field) + " n'est pas un instant fini"};
  };
  // The request's own instants are tested before the events, and the first bad one ends the
  // search, so the error names one field even when several are bad.
  if (r.since && !finite(*r.since)) return refuse("since");
  if (!finite(r.now)) return refuse("now");
  if (!finite(r.day)) return refuse("day");
  if (!finite(r.until)) return refuse("until");
  for (const Input& e : events) {
    if (!finite(e.ts)) return refuse("ts");
  }
  return std::nullopt;
}

// Returns the first failure found. The finiteness test has to come before the midnight test, which
// hands the day to the zone functions and compares the answer.
template <class Input>
std::optional<EngineError> validate_request(std::span<const Input> events, const ZoneTable& zone,
                                            const EngineParams& params, const ScoreRequest& r) {
  if (params.weights.size() != 3) return EngineError{"weights : 3 poids attendus"};
  if (auto e = non_finite_instant(events, r)) return e;
  // The comparison is exact: a day one second after local midnight is refused, because the day's
  // bounds and the rating keys are built from this instant.
  if (r.day != local_midnight(zone, r.day)) return EngineError{"day n'est pas un minuit local"};
  return std::nullopt;
}

// The force flag wins over the text, and a profile text other than "standard" falls back to
// extended.
Profile profile_class(const ScoreRequest& r) {
  if (r.force_extended) return Profile::extended;
  return r.profile == "standard" ? Profile::standard : Profile::extended;
}

// The reserve is asked for twice in one run (the score and the result); with equal inputs the
// second answer is the first.
class DayReserve {
 public:
  // Keeps references to the context and the prepared events, so both must outlive this object. The
  // timeline is read only here, to extract the marks, and its claims must already be filled by
  // then.
  DayReserve(const EngineContext& ctx, const Prepared& prepared, const Timeline& tl, double at,
             std::optional<double> since, Ratings ratings)
      : ctx_(ctx),
        prepared_(prepared),
        at_(at),
        since_(since),
        ratings_(std::move(ratings)),
        marks_(detail::reserve_marks(ctx, prepared, tl)) {}

  // Remembers one answer, keyed by the gaps alone: the instant, the start of observation, the
  // ratings and the marks are fixed at construction. A different gap list runs the simulation
  // again and replaces the remembered answer.
  std::optional<double> value(const std::vector<Interval>& gaps) {
    // The test is on the stored gaps, not on the stored answer, because an absent reserve is a
    // valid answer too.
    if (!last_gaps_ || *last_gaps_ != gaps) {
      // One instant in gives exactly one element out, so taking element 0 below is in range even
      // when the reserve is absent.
      const double instants[] = {at_};
      last_ =
          detail::reserve_at_times(ctx_, prepared_, marks_, {instants, since_, &ratings_, gaps})[0];
      last_gaps_ = gaps;
    }
    return last_;
  }

 private:
  const EngineContext& ctx_;
  const Prepared& prepared_;
  double at_;
  std::optional<double> since_;
  Ratings ratings_;
  std::vector<double> marks_;
  std::optional<std::vector<Interval>> last_gaps_;
  std::optional<double> last_;
};

// The request's rating for the day overrides an entry already held for the same midnight. The key
// is the midnight truncated to an integer, the same conversion the night recovery uses to look a
// rating up.
Ratings ratings_with_day(const ScoreRequest& r, double d0) {
  Ratings ratings = r.ratings;
  if (r.rating) ratings[detail::saturate_i64(d0)] = *r.rating;
  return ratings;
}

// A whole day is read at its reset hour, but no later than the day's end; a day still running is
// read where its intervals stop.
double reserve_instant(const EngineContext& ctx, const ScoreRequest& r, const DayIntervals& di) {
  if (!r.whole_day) return di.end;
  return std::min(reset_instant(ctx.zone, di.day_start, ctx.params.reset_hour), di.day_end);
}

ScoreBlock score_block(const EngineParams& params, const ScoreRequest& r, const DayIntervals& di,
                       const detail::DayFigures& f, std::span<const PastDayScore> history,
                       std::optional<double> reserve) {
  // Share of the real day length that was observed, capped at 1: six hours give 0.25 of a 24-hour
  // day but 0.24 of a 25-hour one.
  const double p0 = std::min(f.observed / (di.day_end - di.day_start), 1.0);
  ScoreBlock b;
  b.score = detail::round_i32(detail::blend_with_history(params, f.adjusted, p0, history));
  // A reserve replaces the blended score entirely; coverage, uncertainty and the partial flag
  // still come from the day's figures.
  if (reserve) b.score = detail::round_i32(*reserve);
  // A whole day is measured against 16 hours (57600 s), a running one against the time since
  // midnight, with a floor of one second that keeps the division below defined.
  const double window = r.whole_day ? 57600 : std::max(di.end - di.day_start, 1.0);
  // Coverage cannot exceed the factor itself. With the defaults, 8 observed hours of a whole day
  // give 0.85 × 0.5 = 0.425, which is under 0.7 and so partial.
  b.coverage = params.coverage_factor * std::min(1.0, f.observed / window);
  b.long_run = f.totals.long_run;
  b.uncertainty = b.long_run ? 15 : 12;
  b.partial = b.coverage < params.partial_below;
  return b;
}

std::uint32_t count_u32(std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX));
}

// Fills the statistics in two stages: counts, points and threshold totals for any day, then the
// values that need an observed span. Without a span the second group keeps its defaults.
DayStats day_stats(const EngineContext& ctx, const DayIntervals& di,
                   const std::optional<detail::DayFigures>& f,
                   std::span<const PastDayScore> history) {
  DayStats s;
  s.threshold_events = count_u32(di.threshold_events.size());
  s.points = di.points;
  s.mark_count = count_u32(di.points.size());
  s.episodes = detail::count_episodes(ctx.params, di.points);
  // The figures, when there are any, already hold the totals of these thresholds.
  const detail::WindowTotals totals =
      f ? f->totals : detail::window_thresholds(di.threshold_events);
  s.captured_minutes = totals.captured_minutes;
  s.long_run = totals.long_run;
  if (!di.span || !f) return s;
  const double p0 = std::min(f->observed / (di.day_end - di.day_start), 1.0);
  s.span_start = di.span->start;
  s.span_end = di.span->end;
  s.observed = f->observed;
  s.gaps = di.span->gaps;
  s.continuity_minutes = f->continuity;
  s.raw_score = f->raw;
  s.adjusted_score = f->adjusted;
  // Holds the unrounded blend, so it can differ from the displayed score when the reserve has
  // replaced that.
  s.smoothed_score = detail::blend_with_history(ctx.params, f->adjusted, p0, history);
  s.episodes_per_hour = s.episodes / f->hours;
  return s;
}

// The order matters: the claims need the timeline's category instants, and the history and the
// reserve marks read the timeline after the claims are in it.
ScoreResult compute_day(const EngineContext& ctx, const Prepared& prepared, const ScoreRequest& r) {
  const Profile profile = profile_class(r);
  Timeline tl = detail::build_timeline(ctx, prepared.events, r.now);
  // One reading of the thresholds' keys serves the reserve, the history and the day.
  tl.claims = detail::claim_thresholds(ctx, prepared, tl.category_times);

  ScoreResult result;
  // A history supplied by the caller is used as it is, even an empty one; only an absent one is
  // computed.
  result.history =
      r.history ? *r.history : detail::history_pass(ctx, tl, r.day, r.ratings, profile);

  const DayIntervals di =
      detail::day_intervals(ctx, prepared, tl, {r.day, r.until, r.since, profile, r.whole_day});
  std::optional<detail::DayFigures> figures;
  if (di.span) figures = detail::day_figures(ctx, di, r.whole_day, r.rating);

  const bool reserve_mode = ctx.params.mode == "reserve";
  std::optional<DayReserve> reserve;
  if (r.with_score && reserve_mode) {
    reserve.emplace(ctx, prepared, tl, reserve_instant(ctx, r, di), di.since,
                    ratings_with_day(r, di.day_start));
  }
  if (r.with_score && figures) {
    std::optional<double> v;
    // For a whole day these are the gaps also used for the final reserve, so that later call
    // reuses the answer. Otherwise the day's own gaps apply, and a differing list costs a second
    // simulation.
    if (reserve) v = reserve->value(r.whole_day ? tl.gaps : di.day_gaps);
    result.score = score_block(ctx.params, r, di, *figures, result.history, v);
  }

  result.stats = day_stats(ctx, di, figures, result.history);
  if (r.whole_day && r.with_score) {
    result.day_summary = detail::score_past_day(ctx, tl, r.day, r.rating, profile);
  }
  // Set even when the day has no span and therefore no score.
  if (reserve) result.reserve = reserve->value(tl.gaps);

  result.rearm_times = tl.rearm_times;
  result.boot_times = tl.boot_times;
  result.category_times = tl.category_times;
  result.gaps = tl.gaps;
  result.formula = kFormula;
  result.core = kCore;
  return result;
}

}  // namespace

EngineParams default_params() {
  EngineParams p;
  p.version = "0.7";
  // Validation demands exactly three weights; these add up to 1.
  p.weights = {0.35, 0.25, 0.4};
  p.mode = "reserve";
  p.captured_scale = 440;
  // In minutes. The simulation turns it into 900 s and counts a re-engagement only when the pause
  // is strictly longer.
  p.episode_gap_min = 15;
  p.episode_rate_scale = 3;
  p.continuity_cap_min = 90;
  p.continuity_floor_min = 5;
  p.long_run_cap = 30;
  p.rating_span = 15;
  p.history_decay = 0.7;
  p.coverage_factor = 0.85;
  p.partial_below = 0.7;
  // A mark stands for 5 minutes, so it adds 0.3 of load, or 0.387 when it is also a re-engagement.
  p.load_per_minute = 0.06;
  p.load_per_reengagement = 0.087;
  p.idle_recovery_rate = 0.021;
  // Daytime recovery grows linearly with the hours since the last mark and reaches its full rate
  // here; one idle hour gives about a quarter of it.
  p.idle_recovery_hours = 3.95;
  p.night_recovery_rate = 0.059;
  p.capacity_wear = 0.057;
  p.capacity_time_constant = 277;
  p.capacity_load_slowdown = 0.853;
  p.capacity_ceiling_drop = 0.871;
  p.load_average_days = 10;
  p.load_reference = 16.15;
  p.load_gain = 0.903;
  p.load_gain_min = 0.8;
  p.load_gain_max = 1.5;
  p.recovery_gain = 0.864;
  p.recovery_gain_min = 0.6;
  p.recovery_gain_max = 1.15;
  // A rating of 100 multiplies night recovery by 1.3, 50 leaves it unchanged and 0 gives 0.7.
  p.rating_recovery_span = 0.3;
  p.initial_reserve = 85;
  p.initial_capacity = 95;
  p.fatigue_per_minute = 0.45;
  p.fatigue_per_reengagement = 0.5;
  p.fatigue_time_constant_min = 45;
  p.fatigue_cap = 30;
  p.history_days = 28;
  p.continuity_night_hour = 22;
  // A start later than the end means the night wraps past midnight: hours 23 and 0 to 6 count, 7
  // does not.
  p.night_start_hour = 23;
  p.night_end_hour = 7;
  p.reset_hour = 21;
  p.reserve_lookback_days = 35;
  return p;
}

namespace {

// The zone table is built before validation because the midnight test needs it. The context refers
// to this local table and the prepared events view the input texts, so both must last until the
// computation returns.
template <class Input>
ComputeOutcome run(std::span<const Input> events, const TimeZoneSpec& zone,
                   const EngineParams& params, const ScoreRequest& request) {
  const ZoneTable table = build_zone_table(zone);
  if (auto error = validate_request(events, table, params, request)) return *error;
  const Prepared prepared = detail::prepare_events(events);
  const EngineContext ctx{table, params, request.now};
  return compute_day(ctx, prepared, request);
}

}  // namespace

// Taking the vector by value keeps the texts alive for the whole run.
ComputeOutcome compute(std::vector<UsageEvent> events, const TimeZoneSpec& zone,
                       const EngineParams& params, const ScoreRequest& request) {
  return run(std::span<const UsageEvent>(events), zone, params, request);
}

// Nothing is copied here: the caller must keep the referenced texts alive and unchanged during the
// call.
ComputeOutcome compute_refs(std::span<const UsageEventRef> events, const TimeZoneSpec& zone,
                            const EngineParams& params, const ScoreRequest& request) {
  return run(events, zone, params, request);
}

}  // namespace qovi::core
