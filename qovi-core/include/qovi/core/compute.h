#pragma once
// The scoring engine's entry. Pure and thread-safe: it keeps nothing between calls.
#include <span>
#include <vector>

#include "qovi/core/records.h"

namespace qovi::core {

inline constexpr const char* kFormula = "qovi-core-0.7 (réserve, provisoire, en attente qovi-ubo)";
inline constexpr const char* kCore = "0.7.0";

EngineParams default_params();

// Scores `request.day` from `events` (taken by value; move them in to save the copy).
ComputeOutcome compute(std::vector<UsageEvent> events, const TimeZoneSpec& zone,
                       const EngineParams& params, const ScoreRequest& request);
// The same result from events whose texts the caller holds.
ComputeOutcome compute_refs(std::span<const UsageEventRef> events, const TimeZoneSpec& zone,
                            const EngineParams& params, const ScoreRequest& request);

}  // namespace qovi::core
