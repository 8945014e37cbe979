#pragma once
// The engine's input from the sessions: the ledger as events, the local zone as an offset table.
#include <cstdint>
#include <string>
#include <vector>

#include <qovi/core/records.h>

#include "attention/attn_state.h"
#include "attention/threshold_ledger.h"
#include "platform/result.h"

namespace qovi {

// The zone name (TZ when it is set and valid UTF-8, else "local") and the local offsets probed
// hour by hour from 37 days back to 47 hours ahead.
core::TimeZoneSpec local_zone_spec(int64_t now_ms, const std::optional<std::string>& tz);
core::ScoreRequest attention_request(int64_t since, int64_t now);

// The engine's result for the day of now from a ledger already built, or its refusal's text.
Result<core::ScoreResult> score_ledger(const std::vector<LedgerEvent>& ledger, int64_t since,
                                       int64_t now, const core::TimeZoneSpec& zone);
// The same from the sessions.
Result<core::ScoreResult> compute_attention(int64_t since,
                                            const std::vector<UsageSession>& sessions, int64_t now,
                                            const core::TimeZoneSpec& zone);

}  // namespace qovi
