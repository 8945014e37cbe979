#pragma once
// The status object the pages read: score, zone, French label and advice, minutes of use.
#include <cstdint>
#include <string>
#include <vector>

#include <qovi/core/records.h>
#include <nlohmann/json.hpp>

#include "attention/attn_state.h"

namespace qovi {

struct ZoneText {
  const char* label;
  const char* advice;
};

// 0 without a score; 1 from 70, 2 from 50, 3 from 35, else 4.
uint8_t attention_zone(std::optional<int32_t> score);
ZoneText zone_text(uint8_t zone);

nlohmann::json starting_status();
nlohmann::json error_status(const std::string& text);
// The full object of a scored tick; today's minutes come from the snapshot.
nlohmann::json full_status(const core::ScoreResult& result, int64_t since, int64_t now,
                           const std::vector<UsageSession>& snapshot);

// Halves away from zero, as every figure of the status is rounded.
double round_half_away(double x);

}  // namespace qovi
