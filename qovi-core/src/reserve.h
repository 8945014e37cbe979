#pragma once
// The attentional reserve: a 5-minute step simulation of load, recovery, capacity and fatigue.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "engine.h"

namespace qovi::core::detail {

struct ReserveState {
  double reserve = 0;
  double capacity = 0;
  double load_average = 0;
  double fatigue = 0;
  double shown() const;  // max(reserve − fatigue, 0)
};

ReserveState initial_reserve_state(const EngineParams& params);

struct Simulation {
  std::vector<std::optional<double>> values;  // per query, in query order
  ReserveState final_state;
};

// `marks` ascending, `gaps` merged; every query is answered during the single forward pass.
Simulation simulate_reserve(const EngineContext& ctx, std::span<const double> marks,
                            std::span<const Interval> gaps, double start, double end,
                            std::span<const double> queries,
                            const std::map<std::int64_t, std::int32_t>& ratings);

// The kept threshold marks over every event, as the reserve counts them.
std::vector<double> reserve_marks(const EngineContext& ctx, const Prepared& prepared,
                                  const Timeline& tl);

struct ReserveQuery {
  std::span<const double> instants;
  std::optional<double> since;
  const std::map<std::int64_t, std::int32_t>* ratings = nullptr;
  std::span<const Interval> gaps;
};

// One value per requested instant, in request order; absent before the simulation's start.
// `marks` comes from reserve_marks.
std::vector<std::optional<double>> reserve_at_times(const EngineContext& ctx,
                                                    const Prepared& prepared,
                                                    std::span<const double> marks,
                                                    const ReserveQuery& query);

}  // namespace qovi::core::detail
