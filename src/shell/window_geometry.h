#pragma once
// Where the chrome strip and the tabs of a browser window go, in physical pixels.
#include <cstdint>
#include <optional>

#include "platform/geometry.h"

namespace qovi {

// The chrome strip's height in logical pixels.
inline constexpr int CHROME_STRIP_HEIGHT = 124;

// scale × 124 rounded half away from zero, clamped to 0 .. 2^32-1; 124 when the scale is unknown.
uint32_t strip_height(std::optional<double> scale);
// The part of the strip that fits the client area.
int64_t visible_strip(Size inner, uint32_t strip);
Rect chrome_bounds(Size inner, uint32_t strip);
Rect active_tab_bounds(Size inner, uint32_t strip);
// Parked tabs sit below the window, their size unchanged.
Point parked_position(Size inner);

}  // namespace qovi
