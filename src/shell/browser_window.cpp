/*
 * Opens a browser window step by step, then handles its events until it is destroyed. Opening
 * takes a number, records whether the window is private, creates it, attaches the event handler
 * and adds the chrome and tab 0. Later events go through one function that passes on focus
 * changes, lays the window out again and, on destruction, ends the process when no other browser
 * window is left.
 */
#include "shell/browser_window.h"

#include "app/app.h"
#include "shell/labels.h"
#include "shell/popups.h"
#include "shell/shell_state.h"
#include "shell/tabs.h"
#include "shell/theme.h"
#include "shell/window_focus.h"
#include "shell/window_geometry.h"
#include "shell/window_layout.h"

namespace qovi {
namespace {

constexpr const char* kTitle = "QOVI Browser";
constexpr const char* kPrivateTitle = "QOVI Browser — Navigation privée";

platform::WindowOptions browser_window_options(uint64_t win, bool is_private,
                                               const std::string& background) {
  platform::WindowOptions o;
  o.label = window_label(win);
  o.title = is_private ? kPrivateTitle : kTitle;
  o.inner_size = {1100, 760};
  o.background = background;
  return o;
}

// Any other window left whose label says it is a browser window keeps the process alive,
// whatever tool windows remain.
void apply_exit_rule(App& app, const std::string& closing) {
  // The closing window is passed over by name because its label may still be listed while its
  // event is handled; counting it would keep the process alive.
  for (const std::string& label : app.windows().labels()) {
    if (label != closing && is_browser_window_label(label)) return;
  }
  app.runtime().exit(0);
}

}  // namespace

// The theme script is appended as it is, so it must be complete script text. Window 3, not
// private, puts "window.__QOVI_WIN=3;window.__QOVI_PRIVATE=false;" in front of it.
std::string chrome_init_script(uint64_t win, bool is_private, const std::string& theme_script) {
  return "window.__QOVI_WIN=" + std::to_string(win) +
         ";window.__QOVI_PRIVATE=" + (is_private ? "true" : "false") + ";" + theme_script;
}

Status open_browser_window(App& app, const std::string& url, bool is_private) {
  WinState& state = win_state(app);
  const uint64_t win = state.next_window_number();  // used up even when the opening fails
  // Recorded before the window or its web views exist, so is_private_window already gives the
  // right answer to code that runs during the opening.
  state.set_private(win, is_private);

  const std::string label = window_label(win);
  // The theme's colour from the first frame: private windows paint their chrome in it too.
  const std::string background = theme_background(app);
  if (auto built = app.windows().create(browser_window_options(win, is_private, background));
      !built) {
    return built;
  }
  // First, so that the exit rule holds even when the chrome or the first tab fails.
  app.windows().set_event_handler(label, [&app, label](platform::WindowEvent event) {
    on_browser_window_event(app, label, event);
  });
  auto inner = app.windows().inner_size(label);
  // The chrome's bounds are computed from this size, so the opening cannot go on without it. An
  // unknown scale is tolerated: strip_height then gets none.
  if (!inner) return Error{inner.error()};
  auto scale = app.windows().scale_factor(label);
  uint32_t strip = strip_height(scale ? std::optional(*scale) : std::nullopt);

  platform::WebViewOptions chrome;
  chrome.label = chrome_label(win);
  chrome.page = "index.html";
  chrome.init_script = chrome_init_script(win, is_private, theme_init_script(app));
  chrome.bounds = chrome_bounds(*inner, strip);
  chrome.background = background;
  if (auto added = app.webviews().add(label, chrome); !added) return added;

  auto n = static_cast<int64_t>(win);
  // The result is kept instead of returned at once, so the window is noted as opened even when its
  // first tab fails.
  auto tab = create_tab(app, label, n, 0, url, is_private, std::nullopt);
  note_window_opened(app, win);
  return tab;
}

Result<std::string> find_browser_window(App& app, int64_t win) {
  // Without this test -1 would be cast to a huge unsigned number and looked up under that label.
  if (win >= 0) {
    std::string label = window_label(static_cast<uint64_t>(win));
    if (app.windows().exists(label)) return label;
  }
  return error("fenêtre introuvable");
}

bool is_private_window(App& app, int64_t win) {
  return win >= 0 && win_state(app).is_private(static_cast<uint64_t>(win));
}

void on_browser_window_event(App& app, const std::string& label, platform::WindowEvent event) {
  using platform::WindowEvent;
  // Runs before the switch and for the events it ignores too, so focus tracking also sees events
  // that need no layout.
  note_window_focus(app, label, event);
  switch (event) {
    case WindowEvent::FocusGained:
      hide_fav_menu_popup(app, false);
      layout_window(app, label);
      break;
    case WindowEvent::Resized:
    case WindowEvent::ScaleFactorChanged:
      // A new scale needs a layout as much as a new size does, since the strip height depends on
      // it.
      layout_window(app, label);
      break;
    case WindowEvent::Destroyed:
      apply_exit_rule(app, label);
      break;
    default:
      break;
  }
}

}  // namespace qovi
