#include "reserve.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "numeric.h"

namespace qovi::core::detail {
namespace {

constexpr double kStep = 300;
constexpr double kStepsPerHour = 12;
constexpr double kMinutesPerMark = 5;  // each mark stands for 5 weighted minutes

// The local clock of the simulation, refreshed only when a boundary is crossed.
struct LocalClock {
  std::int32_t hour = 0;
  double next_hour = 0;
  double day_start = 0;
  double day_end = 0;
};

bool in_night(const EngineParams& p, std::int32_t hour) {
  if (p.night_start_hour > p.night_end_hour) {
    return hour >= p.night_start_hour || hour < p.night_end_hour;
  }
  return p.night_start_hour <= hour && hour < p.night_end_hour;
}

double night_rating_factor(const EngineParams& p, const LocalClock& clock,
                           const std::map<std::int64_t, std::int32_t>& ratings) {
  // After the night's start the night belongs to the next day.
  const bool same_day = clock.hour < p.night_start_hour || p.night_start_hour <= p.night_end_hour;
  const double day = same_day ? clock.day_start : clock.day_end;
  auto r = ratings.find(saturate_i64(day));
  if (r == ratings.end()) return 1;
  return 1 + (r->second - 50.0) * p.rating_recovery_span / 50;
}

struct StepMarks {
  double count = 0;          // A
  double reengagements = 0;  // J
};

// The step rule's invariants, computed once per simulation. Multiplying by reciprocals keeps
// the divisions off the chain from one step to the next; results move in the last bits only.
struct StepRates {
  double per_step = 0;          // 1 / 12
  double per_reference = 0;     // 1 / load_reference
  double per_idle_hour = 0;     // 1 / idle_recovery_hours
  double average_per_step = 0;  // 1 / (12 × 24 × load_average_days)
  double fatigue_decay = 0;     // exp(−5 / fatigue_time_constant_min)
};

StepRates step_rates(const EngineParams& p) {
  return {1 / kStepsPerHour, 1 / p.load_reference, 1 / p.idle_recovery_hours,
          1 / (kStepsPerHour * (p.load_average_days * 24)),
          std::exp(-5 / p.fatigue_time_constant_min)};
}

// Inlined so that the state stays in registers across the steps of a loop.
[[gnu::always_inline]] inline void advance(const EngineParams& p, const StepRates& r,
                                           ReserveState& s, const StepMarks& marks, bool night,
                                           double night_factor, std::optional<double> idle_hours) {
  const double load = p.load_per_reengagement * marks.reengagements +
                      p.load_per_minute * (kMinutesPerMark * marks.count);
  const double pressure = (s.load_average - p.load_reference) * r.per_reference;
  const double load_gain = clamp(1 + p.load_gain * pressure, p.load_gain_min, p.load_gain_max);
  const double recovery_gain =
      clamp(1 - p.recovery_gain * pressure, p.recovery_gain_min, p.recovery_gain_max);

  const double ceiling =
      100 - p.capacity_ceiling_drop * std::max(s.load_average - p.load_reference, 0.0);
  const double slowdown =
      (1 + p.capacity_load_slowdown * std::max(pressure, 0.0)) * p.capacity_time_constant;
  const double capacity_rate = r.per_step / slowdown;  // depends on the load average alone
  s.capacity = clamp(
      s.capacity + (ceiling - s.capacity) * capacity_rate - p.capacity_wear * load_gain * load, 10,
      100);
  const double room = std::max(s.capacity - s.reserve, 0.0);

  // The room comes last: it is the only factor that waits for this step's capacity.
  double recovery = 0;
  if (night) {
    recovery = recovery_gain * p.night_recovery_rate * night_factor * r.per_step * room;
  } else if (marks.count == 0) {
    const double idle = idle_hours ? *idle_hours : p.idle_recovery_hours;
    recovery = std::min(idle * r.per_idle_hour, 1.0) * recovery_gain * p.idle_recovery_rate *
               r.per_step * room;
  }
  s.reserve = std::min(std::max(s.reserve - load_gain * load + recovery, 0.0), s.capacity);
  s.fatigue = std::min((s.fatigue + (p.fatigue_per_reengagement * marks.reengagements +
                                     p.fatigue_per_minute * (kMinutesPerMark * marks.count)) *
                                        load_gain) *
                           r.fatigue_decay,
                       p.fatigue_cap);
  s.load_average += (28.8 * load - s.load_average) * r.average_per_step;
}

// The next instant of each thing a step may have to handle besides the step rule.
struct Due {
  double query = HUGE_VAL;  // the next unanswered query
  double mark = HUGE_VAL;   // the next unconsumed mark
  double gap_start = HUGE_VAL;
  double gap_end = HUGE_VAL;
  double day_end = 0;
  double next_hour = 0;
  double end = 0;

  // Step g answers no query, changes no clock, takes no mark and neither passes nor enters a
  // gap: the same tests as the general step, all false.
  bool nothing_at(double g) const {
    return g < end && !(query < g + kStep) && !(g >= day_end) && !(mark < g + kStep) &&
           !(gap_end <= g + kStep / 2) && !(gap_start <= g + kStep / 2) && !(g >= next_hour);
  }
};

// Steps with nothing due, most of them: the step rule alone, with no marks and the clock of the
// first one. A loop of its own keeps the state in registers. Returns the next step's start.
template <bool Night>
double quiet_steps(const EngineParams& p, const StepRates& r, ReserveState& s, const Due& due,
                   double g, double night_factor, std::optional<double> prev) {
  do {
    std::optional<double> idle_hours;
    if (prev) idle_hours = (g + kStep - *prev) / 3600;
    advance(p, r, s, StepMarks{}, Night, night_factor, idle_hours);
    g += kStep;
  } while (due.nothing_at(g));
  return g;
}

}  // namespace

double ReserveState::shown() const {
  return std::max(reserve - fatigue, 0.0);
}

ReserveState initial_reserve_state(const EngineParams& params) {
  return {params.initial_reserve, params.initial_capacity, params.load_reference, 0};
}

Simulation simulate_reserve(const EngineContext& ctx, std::span<const double> marks,
                            std::span<const Interval> gaps, double start, double end,
                            std::span<const double> queries,
                            const std::map<std::int64_t, std::int32_t>& ratings) {
  const EngineParams& p = ctx.params;
  const ZoneTable& zone = ctx.zone;
  Simulation sim{std::vector<std::optional<double>>(queries.size()), initial_reserve_state(p)};
  if (end <= start) return sim;

  std::vector<std::size_t> order(queries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return queries[a] < queries[b]; });

  double g = std::floor(start / kStep) * kStep;
  std::size_t qi = 0;
  while (qi < order.size() && queries[order[qi]] < g) ++qi;  // before the grid: absent
  std::size_t mi =
      static_cast<std::size_t>(std::lower_bound(marks.begin(), marks.end(), g) - marks.begin());
  std::optional<double> prev;
  if (mi > 0) prev = marks[mi - 1];

  HourClock hours(zone);
  const HourClock::Reading first_hour = hours.at(g);
  LocalClock clock{first_hour.hour, first_hour.next_hour, local_midnight(zone, g),
                   next_local_midnight(zone, g)};
  const double reengage_after = p.episode_gap_min * 60;
  const StepRates rates = step_rates(p);
  std::size_t gi = 0;
  // A local copy stays in registers; the answers written through `sim` could alias it.
  ReserveState s = sim.final_state;

  while (g < end) {
    Due due{HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL, clock.day_end, clock.next_hour, end};
    if (qi < order.size()) due.query = queries[order[qi]];
    if (mi < marks.size()) due.mark = marks[mi];
    if (gi < gaps.size()) {
      due.gap_start = gaps[gi].start;
      due.gap_end = gaps[gi].end;
    }
    if (due.nothing_at(g)) {
      const bool night = in_night(p, clock.hour);
      const double night_factor = night ? night_rating_factor(p, clock, ratings) : 1;
      g = night ? quiet_steps<true>(p, rates, s, due, g, night_factor, prev)
                : quiet_steps<false>(p, rates, s, due, g, night_factor, prev);
      continue;
    }
    const double v = s.shown();
    for (; qi < order.size() && queries[order[qi]] < g + kStep; ++qi) sim.values[order[qi]] = v;
    if (g >= clock.day_end) {
      clock.day_start = local_midnight(zone, g);
      clock.day_end = next_local_midnight(zone, g);
    }
    StepMarks step;
    for (; mi < marks.size() && marks[mi] < g + kStep; ++mi) {
      step.count += 1;
      if (!prev || marks[mi] - *prev > reengage_after) step.reengagements += 1;
      prev = marks[mi];
    }
    // A step whose midpoint lies in a gap leaves the state alone; its marks stay consumed.
    while (gi < gaps.size() && gaps[gi].end <= g + kStep / 2) ++gi;
    if (gi < gaps.size() && gaps[gi].start <= g + kStep / 2) {
      g += kStep;
      continue;
    }
    if (g >= clock.next_hour) {
      const HourClock::Reading r = hours.at(g);
      clock.hour = r.hour;
      clock.next_hour = r.next_hour;
    }
    const bool night = step.count == 0 && in_night(p, clock.hour);
    const double night_factor = night ? night_rating_factor(p, clock, ratings) : 1;
    std::optional<double> idle_hours;
    if (prev) idle_hours = (g + kStep - *prev) / 3600;
    advance(p, rates, s, step, night, night_factor, idle_hours);
    g += kStep;
  }
  sim.final_state = s;
  const double final_value = s.shown();
  for (; qi < order.size(); ++qi) sim.values[order[qi]] = final_value;
  return sim;
}

std::vector<double> reserve_marks(const EngineContext& ctx, const Prepared& prepared,
                                  const Timeline& tl) {
  return kept_threshold_instants(ctx, prepared.thresholds, tl.rearm_times, tl.category_times,
                                 &tl.claims);
}

std::vector<std::optional<double>> reserve_at_times(const EngineContext& ctx,
                                                    const Prepared& prepared,
                                                    std::span<const double> marks,
                                                    const ReserveQuery& q) {
  std::vector<std::optional<double>> out(q.instants.size());
  if (q.instants.empty()) return out;
  const std::optional<double> first = prepared.first_observed ? prepared.first_observed : q.since;
  if (!first) return out;

  const ZoneTable& zone = ctx.zone;
  const double today = static_cast<double>(local_day_index(zone, local_midnight(zone, ctx.now)));
  const double oldest = local_to_utc(zone, (today - 1 - ctx.params.reserve_lookback_days) * 86400);
  const double start = std::max(*first, oldest);
  const double end = std::max(*std::max_element(q.instants.begin(), q.instants.end()), ctx.now);
  const double g0 = std::floor(start / kStep) * kStep;
  const double steps = end > g0 ? std::ceil((end - g0) / kStep) : 0;

  // A requested instant reads the value at the start of its grid step, or the final value
  // past the grid: the same answers a per-step curve would give.
  std::vector<double> grid_queries;
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < q.instants.size(); ++i) {
    const double t = q.instants[i];
    if (t < start) continue;
    const double k = std::floor((t - g0) / kStep);
    grid_queries.push_back(k < steps ? g0 + kStep * k : HUGE_VAL);
    asked.push_back(i);
  }
  const auto upto = std::upper_bound(marks.begin(), marks.end(), end);
  const Simulation sim =
      simulate_reserve(ctx, marks.first(static_cast<std::size_t>(upto - marks.begin())), q.gaps,
                       start, end, grid_queries, *q.ratings);
  for (std::size_t j = 0; j < asked.size(); ++j) {
    out[asked[j]] = sim.values[j] ? *sim.values[j] : sim.final_state.shown();
  }
  return out;
}

}  // namespace qovi::core::detail
