#include "attention/attention_window.h"

#include <string>

#include "app/app.h"
#include "shell/theme.h"

namespace qovi {
namespace {

constexpr LogicalSize kAlertSize{480, 430};

// In the middle of its monitor's work area, where a warning is not missed.
void centre(App& app) {
  auto monitor = app.windows().monitor(kAlertLabel);
  auto scale = app.windows().scale_factor(kAlertLabel);
  if (!monitor || !*monitor || !scale) return;
  const Rect& area = **monitor;
  const auto w = static_cast<int64_t>(kAlertSize.width * *scale);
  const auto h = static_cast<int64_t>(kAlertSize.height * *scale);
  (void)app.windows().set_position(kAlertLabel,
                                   {area.x + (area.width - w) / 2, area.y + (area.height - h) / 2});
}

}  // namespace

void open_attention_alert(App& app) {
  if (app.windows().exists(kAlertLabel)) {
    (void)app.windows().show(kAlertLabel);
    (void)app.windows().focus(kAlertLabel);
    return;
  }
  platform::WindowOptions o;
  o.label = kAlertLabel;
  o.title = "Alerte attention — QOVI Browser";
  o.inner_size = kAlertSize;
  o.resizable = false;
  o.decorated = false;
  o.always_on_top = true;
  o.skip_taskbar = false;
  o.focused = true;
  // No title bar: the page's top strip moves the window.
  o.drag_strip_height = 28;
  // Shown once its page is in, so the page has the keyboard from the start.
  o.visible = false;
  if (!app.windows().create(o)) return;
  platform::WebViewOptions view;
  view.label = kAlertLabel;
  view.page = std::string(kAlertLabel) + ".html";
  view.init_script = theme_init_script(app);
  view.fill_window = true;
  if (!app.webviews().add(kAlertLabel, view)) {
    (void)app.windows().close(kAlertLabel);
    return;
  }
  centre(app);
  (void)app.windows().show(kAlertLabel);
  (void)app.windows().focus(kAlertLabel);
}

}  // namespace qovi
