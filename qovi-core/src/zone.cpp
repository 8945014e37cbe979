#include "qovi/core/zone.h"

#include <algorithm>
#include <cmath>

#include "numeric.h"

namespace qovi::core {
namespace {

constexpr double kDay = 86400;
constexpr double kSearchWindow = 64800;  // 18 hours either side of a local time

// First transition strictly after t.
std::vector<ZoneTransition>::const_iterator after(const ZoneTable& zone, double t) {
  return std::upper_bound(zone.transitions.begin(), zone.transitions.end(), t,
                          [](double v, const ZoneTransition& tr) { return v < tr.at; });
}

// The local time fell into a forward clock change: read it with the offset before the change.
double skipped_local_to_utc(const ZoneTable& zone, double local) {
  const auto& trs = zone.transitions;
  if (trs.empty()) return local - zone.default_offset;
  for (std::size_t i = 0; i < trs.size(); ++i) {
    const double before = i == 0 ? zone.default_offset : trs[i - 1].offset;
    const double own = trs[i].offset;
    if (before < own && trs[i].at + before <= local && local < trs[i].at + own) {
      return local - before;
    }
  }
  return local - offset_at(zone, local);
}

}  // namespace

ZoneTable build_zone_table(const TimeZoneSpec& spec) {
  std::vector<ZoneTransition> pairs;
  pairs.reserve(spec.transitions.size());
  for (const auto& [at, offset] : spec.transitions) {
    pairs.push_back({static_cast<double>(at), static_cast<double>(offset)});
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const ZoneTransition& a, const ZoneTransition& b) { return a.at < b.at; });
  ZoneTable table{spec.name, {}, static_cast<double>(spec.default_offset)};
  for (const ZoneTransition& p : pairs) {
    if (!table.transitions.empty() && table.transitions.back().at == p.at) continue;
    table.transitions.push_back(p);
  }
  return table;
}

double offset_at(const ZoneTable& zone, double t) {
  auto it = after(zone, t);
  return it == zone.transitions.begin() ? zone.default_offset : std::prev(it)->offset;
}

std::int64_t local_day_index(const ZoneTable& zone, double t) {
  return detail::saturate_i64(std::floor((t + offset_at(zone, t)) / kDay));
}

double local_to_utc(const ZoneTable& zone, double local, bool prefer, double hint) {
  // Candidates: the offset 18 h before, then every change within 18 h either side. A valid
  // offset maps back to itself; only how many distinct ones there are, the largest and
  // whether the hint is among them matter.
  bool any = false;
  bool several = false;
  bool hint_valid = false;
  double first_valid = 0;
  double largest = 0;
  auto consider = [&](double o) {
    if (offset_at(zone, local - o) != o) return;
    if (!any) {
      any = true;
      first_valid = o;
      largest = o;
    } else if (o != first_valid) {
      several = true;
      largest = std::max(largest, o);
    }
    if (o == hint) hint_valid = true;
  };
  consider(offset_at(zone, local - kSearchWindow));
  for (auto it = after(zone, local - kSearchWindow), end = after(zone, local + kSearchWindow);
       it != end; ++it) {
    consider(it->offset);
  }
  if (!any) return skipped_local_to_utc(zone, local);
  if (!several) return local - first_valid;
  if (prefer && hint_valid) return local - hint;
  return local - largest;
}

double local_midnight(const ZoneTable& zone, double t) {
  return local_to_utc(zone, static_cast<double>(local_day_index(zone, t)) * kDay);
}

double next_local_midnight(const ZoneTable& zone, double t) {
  const double d = local_midnight(zone, t);
  return local_to_utc(zone, (static_cast<double>(local_day_index(zone, d)) + 1) * kDay);
}

std::int32_t local_hour(const ZoneTable& zone, double t) {
  double x = std::fmod(t + offset_at(zone, t), kDay);
  if (x < 0) x += kDay;
  // A tiny negative x rounds up to a whole day once shifted; the hour stays within 0–23.
  return std::min(detail::saturate_i32(std::floor(x / 3600)), std::int32_t{23});
}

double next_hour_boundary(const ZoneTable& zone, double t) {
  const double o = offset_at(zone, t);
  return local_to_utc(zone, std::floor((t + o) / 3600) * 3600, true, o) + 3600;
}

double reset_instant(const ZoneTable& zone, double t, std::int32_t reset_hour) {
  const double k = static_cast<double>(local_day_index(zone, local_midnight(zone, t)));
  if (reset_hour <= 23) return local_to_utc(zone, k * kDay + reset_hour * 3600.0);
  return local_to_utc(zone, (k + 1) * kDay);
}

}  // namespace qovi::core
