/*
 * Adds the anchor to the client origin scaled to logical pixels, then pulls that point inside the
 * monitor, first sideways and then up by the chosen bottom rule.
 */
#include "shell/popup_position.h"

#include <algorithm>

namespace qovi {
namespace {

constexpr double kSideMargin = 4;
constexpr double kMenuBottomRoom = 120;
constexpr double kPickerHeight = 424;
constexpr double kPickerBottomMargin = 8;

}  // namespace

LogicalPoint popup_position(const PopupInputs& in) {
  const double s = in.scale > 0 ? in.scale : 1.0;  // also NaN
  LogicalPoint p{in.anchor.x + static_cast<double>(in.client.x) / s,
                 in.anchor.y + static_cast<double>(in.client.y) / s};
  if (!in.monitor) return p;
  // The monitor is divided by the window's scale, not its own, as the window sees it.
  const Rect& m = *in.monitor;
  const double left = static_cast<double>(m.x) / s;
  const double right = static_cast<double>(m.x + m.width) / s;
  const double bottom = static_cast<double>(m.y + m.height) / s;

  if (p.x + in.width > right - kSideMargin) {
    // With left 0, right 1920 and width 340, an x of 1700 becomes 1576; on a monitor too narrow
    // for the popup the left margin wins.
    p.x = std::max(right - in.width - kSideMargin, left + kSideMargin);
  }
  p.x = std::max(p.x, left + kSideMargin);

  if (in.clamp == BottomClamp::TopEdge) {
    if (p.y > bottom - kMenuBottomRoom) p.y = std::max(bottom - kMenuBottomRoom, 0.0);
  } else if (p.y + kPickerHeight > bottom - kPickerBottomMargin) {
    // With bottom 1080, a y of 700 would end at 1124, past 1072, so it becomes 648.
    p.y = std::max(bottom - kPickerHeight - kPickerBottomMargin, 0.0);
  }
  return p;
}

}  // namespace qovi
