/*
 * Splits a window's client area between the chrome strip and the active tab.
 */
#include "shell/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace qovi {

uint32_t strip_height(std::optional<double> scale) {
  if (!scale) return CHROME_STRIP_HEIGHT;
  double s = std::round(*scale * CHROME_STRIP_HEIGHT);  // halves away from zero
  // Range checks come before the cast, since converting NaN or an out-of-range double is
  // undefined. A scale of 1.125 gives 139.5, hence 140.
  if (std::isnan(s) || s <= 0) return 0;
  if (s >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(s);
}

int64_t visible_strip(Size inner, uint32_t strip) {
  return std::min<int64_t>(inner.height, strip);
}

Rect chrome_bounds(Size inner, uint32_t strip) {
  return {0, 0, inner.width, visible_strip(inner, strip)};
}

// With height 100 and strip 124, the tab starts at 100 with height 0.
Rect active_tab_bounds(Size inner, uint32_t strip) {
  int64_t e = visible_strip(inner, strip);
  return {0, e, inner.width, std::max<int64_t>(inner.height - e, 0)};
}

Point parked_position(Size inner) {
  return {0, inner.height + 50};
}

}  // namespace qovi
