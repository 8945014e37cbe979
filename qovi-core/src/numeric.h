#pragma once
// Conversions and comparisons with defined results for every double, NaN included.
#include <cmath>
#include <cstdint>
#include <limits>

namespace qovi::core::detail {

// Truncates toward zero, saturating at the bounds; NaN gives 0.
template <class Int>
Int saturate(double x) {
  if (std::isnan(x)) return 0;
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  if (x >= hi) return std::numeric_limits<Int>::max();
  if (x <= lo) return std::numeric_limits<Int>::min();
  return static_cast<Int>(x);
}

inline std::int64_t saturate_i64(double x) {
  return saturate<std::int64_t>(x);
}
inline std::int32_t saturate_i32(double x) {
  return saturate<std::int32_t>(x);
}

// Round half away from zero, then saturate.
inline std::int32_t round_i32(double x) {
  return saturate_i32(std::round(x));
}

// Lower bound first, then upper: defined even when the bounds cross.
inline double clamp(double x, double lo, double hi) {
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  return x;
}

}  // namespace qovi::core::detail
