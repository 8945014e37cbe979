#pragma once
// Inputs shaped like the browser's: zones, single events and threshold ledgers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qovi/core/compute.h"
#include "qovi/core/zone.h"

namespace qovi::core::testing {

inline TimeZoneSpec fixed_zone(std::int32_t offset) {
  return {"fixed", {}, offset};
}

// Paris in 2024: +1 h, +2 h from 31 March 01:00 UTC, +1 h again from 27 October 01:00 UTC.
inline TimeZoneSpec paris_2024() {
  return {"Europe/Paris", {{1711846800, 7200}, {1729990800, 3600}}, 3600};
}

inline UsageEvent event(std::string kind, std::string id, double ts,
                        std::optional<std::string> detail = std::nullopt) {
  return {std::move(kind), std::move(id), std::move(detail), ts};
}

inline UsageEvent threshold(const std::string& id, double ts, int minutes) {
  return event("threshold", id, ts, "usage-" + std::to_string(minutes));
}

inline std::string window_id(int w) {
  return "qovi.day.w" + std::to_string(w);
}

// The ledger of four six-hour windows a day from `since` to `now`: each window that has begun
// opens with "intervalStart", gets `minutes(day, window)` weighted minutes (capped at 360) as a
// threshold per 5 minutes spread over the window, and closes with "intervalEnd" once over.
inline std::vector<UsageEvent> browser_ledger(const TimeZoneSpec& spec, double since, double now,
                                              const std::function<int(int, int)>& minutes) {
  const ZoneTable zone = build_zone_table(spec);
  const std::int64_t first = local_day_index(zone, since);
  const std::int64_t last = local_day_index(zone, now);
  std::vector<UsageEvent> out;
  for (std::int64_t k = first; k <= last; ++k) {
    for (int w = 0; w < 4; ++w) {
      const double day = static_cast<double>(k) * 86400;
      const double from = local_to_utc(zone, day + w * 21600.0);
      const double to = local_to_utc(zone, day + (w + 1) * 21600.0);
      if (now < from || since >= to) continue;
      const double start = std::max(from, since);
      const std::string id = window_id(w);
      out.push_back(event("intervalStart", id, start));
      const int count = std::clamp(minutes(static_cast<int>(k - first), w), 0, 360) / 5;
      const double step = (to - start) / (count + 1);
      for (int i = 1; i <= count; ++i) {
        const double t = std::floor(start + i * step);
        if (t > now) break;
        out.push_back(threshold(id, t, 5 * i));
      }
      if (now >= to) out.push_back(event("intervalEnd", id, to));
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const UsageEvent& a, const UsageEvent& b) { return a.ts < b.ts; });
  return out;
}

// The request the attention tick sends.
inline ScoreRequest browser_request(double since, double now, double day) {
  ScoreRequest r;
  r.since = since;
  r.profile = "extended";
  r.now = now;
  r.day = day;
  r.until = now;
  r.with_score = true;
  return r;
}

}  // namespace qovi::core::testing
