/*
 * Turns window events into changes of the shared focus order, then tells the chrome of each window
 * in that order where it now stands.
 */
#include "shell/window_focus.h"

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "shell/labels.h"
#include "shell/shell_state.h"

namespace qovi {
namespace {

// Every chrome hears it, so the one that was the latest learns that it no longer is.
void announce(App& app) {
  const FocusOrder& order = win_state(app).focus;
  const auto focused = order.focused();
  const auto latest = order.latest();
  for (uint64_t win : order.windows()) {
    app.events().emit_to(chrome_label(win), "window-focus",
                         {{"focused", focused == win}, {"latest", latest == win}});
  }
}

}  // namespace

void note_window_opened(App& app, uint64_t win) {
  win_state(app).focus.opened(win);
  announce(app);
}

void note_window_focus(App& app, const std::string& window_label, platform::WindowEvent event) {
  using platform::WindowEvent;
  std::optional<int64_t> n = label_number(window_label, "qwin-");
  // Labels without a window number stop here. The negative test must precede the cast, which would
  // turn -1 into 2^64-1.
  if (!n || *n < 0) return;
  const auto win = static_cast<uint64_t>(*n);
  FocusOrder& order = win_state(app).focus;
  switch (event) {
    case WindowEvent::FocusGained:
      order.gained(win);
      break;
    case WindowEvent::FocusLost:
      order.lost(win);
      break;
    case WindowEvent::Destroyed:
      order.closed(win);
      break;
    default:
      // Returns instead of breaking, so an event that leaves the order unchanged sends no
      // announcement.
      return;
  }
  announce(app);
}

}  // namespace qovi
