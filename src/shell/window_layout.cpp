/*
 * Places a browser window's web views: chrome on top, the active tab below it and the other tabs
 * parked out of sight. layout_window takes the active tab from the shared window state, while
 * activate_tab is given it and records it afterwards. Both measure the window first and change
 * nothing if its size cannot be read.
 */
#include "shell/window_layout.h"

#include <optional>

#include "app/app.h"
#include "shell/labels.h"
#include "shell/shell_state.h"
#include "shell/window_geometry.h"

namespace qovi {
namespace {

struct WindowMetrics {
  Size inner;
  uint32_t strip;
};

// Only the size is essential; an unknown scale falls back to the unscaled strip height.
std::optional<WindowMetrics> read_metrics(App& app, const std::string& window_label) {
  auto inner = app.windows().inner_size(window_label);
  if (!inner) return std::nullopt;
  auto scale = app.windows().scale_factor(window_label);
  return WindowMetrics{*inner, strip_height(scale ? std::optional(*scale) : std::nullopt)};
}

// Errors are ignored: a view that refuses its bounds keeps its old place.
void place_tabs(App& app, int64_t win, const WindowMetrics& m, const std::string& active_label) {
  const std::string prefix = tab_label_prefix(win);
  for (const std::string& label : app.webviews().labels()) {
    if (!label.starts_with(prefix)) continue;
    if (label == active_label) {
      (void)app.webviews().set_bounds(label, active_tab_bounds(m.inner, m.strip));
    } else {
      (void)app.webviews().set_position(label, parked_position(m.inner));
    }
  }
}

}  // namespace

void layout_window(App& app, const std::string& window_label) {
  std::optional<int64_t> win = label_number(window_label, "qwin-");
  if (!win) return;
  auto metrics = read_metrics(app, window_label);
  if (!metrics) return;
  const std::string chrome = "chrome-" + std::to_string(*win);
  if (app.webviews().exists(chrome)) {
    (void)app.webviews().set_bounds(chrome, chrome_bounds(metrics->inner, metrics->strip));
  }
  // If no tab is recorded, no label matches and all of the window's tabs are parked.
  std::string active;
  if (*win >= 0) {
    if (auto id = win_state(app).active_tab_of(static_cast<uint64_t>(*win))) {
      active = tab_label(*win, *id);
    }
  }
  place_tabs(app, *win, *metrics, active);
}

// The label only supplies the measurements, while win selects the tabs, so both must name the same
// window. The chrome is left as it is.
void activate_tab(App& app, const std::string& window_label, int64_t win, int64_t id) {
  auto metrics = read_metrics(app, window_label);
  if (!metrics) return;
  place_tabs(app, win, *metrics, tab_label(win, id));
  if (win >= 0) win_state(app).set_active_tab(static_cast<uint64_t>(win), id);
}

}  // namespace qovi
