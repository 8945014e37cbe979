/*
 * Turns sessions or a ready ledger into a score from the core engine. Sessions become ledger
 * events, the events become views with times in seconds, and the engine's outcome comes back as a
 * result or as an error text. The zone is a separate input, a table of offset changes that the
 * caller passes in. Callers work in milliseconds, the engine in seconds.
 */
#include "attention/compute_attention.h"

#include <algorithm>
#include <deque>

#include <qovi/core/compute.h>

#include "app/file_io.h"
#include "attention/local_time.h"
#include "attention/threshold_ledger.h"

namespace qovi {
namespace {

// The ledger begins at the local midnight before its 35-day look back, so 37 days cover its oldest
// event.
constexpr int64_t kZoneBackS = 3'196'800;  // 37 days
constexpr int64_t kZoneAheadS = 169'200;   // 47 hours
constexpr int64_t kZoneBlockS = int64_t{6} * 3600;

// Division truncates toward zero, so times before 1970 need the correction: -1 gives 0, which is
// above it, and becomes -3600.
int64_t floor_to_hour(int64_t s) {
  int64_t h = s / 3600 * 3600;
  return h > s ? h - 3600 : h;
}

}  // namespace

core::TimeZoneSpec local_zone_spec(int64_t now_ms, const std::optional<std::string>& tz) {
  core::TimeZoneSpec spec;
  spec.name = tz && is_utf8(*tz) ? *tz : "local";
  const int64_t s0 = now_ms / 1000 - kZoneBackS;
  int32_t offset = local_offset_s(s0);
  spec.default_offset = offset;
  const int64_t last = now_ms / 1000 + kZoneAheadS;
  // Hour by hour, but a six-hour stretch whose ends agree is taken whole: no zone changes its
  // offset twice within six hours.
  int64_t h = floor_to_hour(s0);
  // The first whole hour after last, where hourly steps would also end: with h at 0 and last at
  // 7300 it is 10800.
  const int64_t final_probe = h + ((last - h) / 3600 + 1) * 3600;
  while (h <= last) {
    const int64_t block_end = std::min(h + kZoneBlockS, final_probe);
    if (block_end - h > 3600 && local_offset_s(block_end) == offset) {
      h = block_end;
      continue;
    }
    h += 3600;
    const int32_t u = local_offset_s(h);
    // Each entry holds from its hour until the next one; default_offset covers the time before the
    // first.
    if (u != offset) spec.transitions.emplace_back(h, u);
    offset = u;
  }
  return spec;
}

core::ScoreRequest attention_request(int64_t since, int64_t now) {
  core::ScoreRequest r;
  r.since = static_cast<double>(since) / 1000.0;
  r.profile = "extended";
  r.now = static_cast<double>(now) / 1000.0;
  r.day = static_cast<double>(local_day_start(now)) / 1000.0;
  r.until = r.now;
  r.whole_day = false;
  r.force_extended = false;
  r.with_score = true;
  return r;
}

Result<core::ScoreResult> compute_attention(int64_t since,
                                            const std::vector<UsageSession>& sessions, int64_t now,
                                            const core::TimeZoneSpec& zone) {
  return score_ledger(build_threshold_ledger(since, sessions, now), since, now, zone);
}

Result<core::ScoreResult> score_ledger(const std::vector<LedgerEvent>& ledger, int64_t since,
                                       int64_t now, const core::TimeZoneSpec& zone) {
  // The engine reads the texts in place: the ledger's are fixed, any other stays here.
  std::deque<std::string> other_names;
  std::vector<core::UsageEventRef> events;
  events.reserve(ledger.size());
  for (const LedgerEvent& e : ledger) {
    std::optional<std::string_view> detail = e.fixed_event();
    // Minutes outside the fixed table, such as 7, need a built string. A deque keeps earlier
    // elements in place as it grows, so the views already taken stay valid.
    if (!detail && e.kind == LedgerKind::Threshold) detail = other_names.emplace_back(*e.event());
    events.push_back({e.kind_name(), e.activity(), detail, static_cast<double>(e.t_ms) / 1000.0});
  }
  core::ComputeOutcome outcome =
      core::compute_refs(events, zone, core::default_params(), attention_request(since, now));
  if (!outcome) return Error{outcome.error().display()};
  return std::move(outcome).value();
}

}  // namespace qovi
