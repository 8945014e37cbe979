#pragma once
// Where a popup opens: under the control the chrome page reports, kept on the monitor.
#include <optional>

#include "platform/geometry.h"

namespace qovi {

struct LogicalPoint {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPoint&) const = default;
};

enum class BottomClamp {
  TopEdge,     // the top edge stays 120 above the monitor's bottom (menus, impact bubble)
  PickerBody,  // the 424-high picker keeps its bottom 8 above the monitor's bottom
};

struct PopupInputs {
  double scale = 1.0;           // the browser window's; 1.0 when it cannot be read
  Point client;                 // the browser window's client area, physical pixels
  std::optional<Rect> monitor;  // physical pixels; none: no clamping
  LogicalPoint anchor;          // relative to the client area, logical pixels
  double width = 0;             // the popup's, logical pixels
  BottomClamp clamp = BottomClamp::TopEdge;
};

// The popup's top-left corner on the screen, in logical pixels of the browser window's scale.
LogicalPoint popup_position(const PopupInputs& in);

}  // namespace qovi
