#pragma once
// Top-level windows, found by their label.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/result.h"

namespace qovi::platform {

struct WindowOptions {
  std::string label;
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_size;
  bool resizable = true;
  bool decorated = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focused = true;
  bool visible = true;
  // "#rrggbb": what the window shows where its web views have not painted yet.
  std::optional<std::string> background;
  // A band this many logical pixels high across the top moves the window when pressed: the
  // handle of a window without decorations. 0: none.
  double drag_strip_height = 0;
};

enum class WindowEvent {
  Resized,
  ScaleFactorChanged,
  FocusGained,
  FocusLost,
  Moved,
  CloseRequested,
  Destroyed,
};

using WindowEventHandler = std::function<void(WindowEvent)>;

class Windows {
 public:
  virtual ~Windows() = default;

  virtual Status create(const WindowOptions& options) = 0;
  virtual bool exists(const std::string& label) const = 0;
  virtual std::vector<std::string> labels() const = 0;

  virtual Result<Size> inner_size(const std::string& label) const = 0;
  virtual Result<double> scale_factor(const std::string& label) const = 0;
  // Top-left corner of the client area on the screen.
  virtual Result<Point> inner_position(const std::string& label) const = 0;
  // The work area of the monitor the window is on; none when it cannot be told.
  virtual Result<std::optional<Rect>> monitor(const std::string& label) const = 0;

  virtual Status set_title(const std::string& label, const std::string& title) = 0;
  // Moves the window's top-left corner to a point of the screen, in physical pixels.
  virtual Status set_position(const std::string& label, Point position) = 0;
  virtual Status set_inner_size(const std::string& label, LogicalSize size) = 0;
  // Showing or focusing a window that holds one filling web view also gives that view the focus.
  virtual Status show(const std::string& label) = 0;
  virtual Status hide(const std::string& label) = 0;
  virtual Result<bool> is_visible(const std::string& label) const = 0;
  virtual Status focus(const std::string& label) = 0;
  virtual Status minimize(const std::string& label) = 0;
  virtual Status close(const std::string& label) = 0;
  // Whether the window has the keyboard focus. Main thread only, like every window call.
  virtual bool is_focused(const std::string& label) const = 0;

  // One handler per window, replacing any earlier one; called on the main thread.
  virtual void set_event_handler(const std::string& label, WindowEventHandler handler) = 0;
};

}  // namespace qovi::platform
