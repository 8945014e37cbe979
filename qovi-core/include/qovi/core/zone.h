#pragma once
// Local-time questions answered from a caller-supplied offset table alone, never the OS.
#include <cstdint>
#include <string>
#include <vector>

#include "qovi/core/records.h"

namespace qovi::core {

struct ZoneTransition {
  double at = 0;      // UTC seconds
  double offset = 0;  // seconds, local minus UTC
};

struct ZoneTable {
  std::string name;
  std::vector<ZoneTransition> transitions;  // strictly ascending instants
  double default_offset = 0;
};

ZoneTable build_zone_table(const TimeZoneSpec& spec);

double offset_at(const ZoneTable& zone, double t);
// floor((t + offset) / 86400), saturating, NaN giving 0.
std::int64_t local_day_index(const ZoneTable& zone, double t);
// The UTC instant of local wall-clock seconds `local`. When the local time occurs twice,
// `prefer` with a matching `hint` offset picks that one, else the earlier instant is taken.
double local_to_utc(const ZoneTable& zone, double local, bool prefer = false, double hint = 0);
double local_midnight(const ZoneTable& zone, double t);
double next_local_midnight(const ZoneTable& zone, double t);
std::int32_t local_hour(const ZoneTable& zone, double t);
double next_hour_boundary(const ZoneTable& zone, double t);
double reset_instant(const ZoneTable& zone, double t, std::int32_t reset_hour);

}  // namespace qovi::core
