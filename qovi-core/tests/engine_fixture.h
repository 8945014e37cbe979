/*
 * Prepares a list of events and builds its timeline once, in the constructor, so that a test can
 * then ask for the intervals of the day starting at kDay0 with different limits and profiles.
 */
#pragma once
// Runs the internal steps on a list of events in UTC, so instants read as wall-clock times.
#include <vector>

#include "engine.h"
#include "ledger.h"

namespace qovi::core::testing {

constexpr double kDay0 = 1718150400;  // 2024-06-12 00:00 UTC
constexpr double kMin = 60;
constexpr double kH = 3600;

inline double at(double hours, double minutes = 0) {
  return kDay0 + hours * kH + minutes * kMin;
}

struct EngineRun {
  // A nonzero offset moves only the zone: with 3600, kDay0 reads 01:00 local.
  EngineRun(std::vector<UsageEvent> input, double now_, std::int32_t offset = 0)
      : events(std::move(input)),
        zone(build_zone_table(fixed_zone(offset))),
        params(default_params()),
        now(now_),
        prepared(detail::prepare_events(events)),
        timeline(detail::build_timeline(ctx(), prepared.events, now)) {}

  detail::EngineContext ctx() const { return {zone, params, now}; }

  detail::DayIntervals day(double until, bool whole_day = false,
                           detail::Profile profile = detail::Profile::extended,
                           std::optional<double> since = std::nullopt) const {
    return detail::day_intervals(ctx(), prepared, timeline,
                                 {kDay0, until, since, profile, whole_day});
  }

  // Members are initialised in this order. The timeline must stay last, because its initialiser
  // calls ctx(), which reads zone, params and now, and also uses prepared.
  std::vector<UsageEvent> events;
  ZoneTable zone;
  EngineParams params;
  double now;
  detail::Prepared prepared;
  detail::Timeline timeline;
};

}  // namespace qovi::core::testing
