/*
 * Places, opens and hides small floating windows, each described by a constant spec that the enum
 * selects. An opening turns an anchor into a screen point, then presents the popup there: the
 * window and its page are built on first use, and later moved and refreshed by an event. Losing
 * focus hides a popup through the same routines that other callers use. Those routines read the
 * opening times in the shared state but do not write them, so an opening has to record its time
 * for the guards to work.
 */
#include "shell/popups.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/clock.h"
#include "shell/labels.h"
#include "shell/own_window.h"
#include "shell/shell_state.h"
#include "shell/theme.h"

namespace qovi {
namespace {

using platform::WindowEvent;

constexpr PopupSpec kNavMenu{"navmenu",       "navmenu.html",       {340, 80}, 40,
                             "nav-menu-open", BottomClamp::TopEdge, false};
constexpr PopupSpec kDisPop{"dispop",       "dispop.html",        {330, 260}, 60,
                            "dis-pop-open", BottomClamp::TopEdge, false};
constexpr PopupSpec kFavMenu{"favmenu",       "favmenu.html",       {260, 80}, 40,
                             "fav-menu-open", BottomClamp::TopEdge, true};
constexpr PopupSpec kFavPicker{"favpicker",       "favpicker.html",        {340, 424}, 0,
                               "fav-picker-open", BottomClamp::PickerBody, true};

// An unforced hide 249 ms after the opening is dropped, one at 250 ms goes through.
constexpr uint64_t kMenuGuardMs = 250;
constexpr uint64_t kFavMenuGuardMs = 200;

platform::WindowOptions popup_options(const PopupSpec& spec) {
  platform::WindowOptions o;
  o.label = spec.label;
  o.inner_size = spec.initial;
  o.resizable = false;
  o.decorated = false;
  o.always_on_top = true;
  o.skip_taskbar = true;
  // Built hidden, then placed, shown and focused, so it never flashes at another place.
  o.visible = false;
  return o;
}

// Passes false for forced, so a focus loss that comes right after the opening leaves the menus up;
// the picker has no guard.
void on_popup_event(App& app, Popup popup, WindowEvent event) {
  if (event != WindowEvent::FocusLost) return;
  switch (popup) {
    case Popup::NavMenu:
      hide_nav_menu_popup(app, false);
      break;
    case Popup::DisPop:
      hide_dis_popup(app, false);
      break;
    case Popup::FavMenu:
      hide_fav_menu_popup(app, false);
      break;
    case Popup::FavPicker:
      hide_fav_picker_popup(app);
      break;
  }
}

// Errors come from creating the window or its page; the results of placing, showing and focusing
// are ignored.
Status build_popup(App& app, Popup popup, Point position) {
  const PopupSpec& spec = popup_spec(popup);
  if (auto built = app.windows().create(popup_options(spec)); !built) return built;
  if (auto added = add_own_page(app, spec.label, spec.page, theme_init_script(app)); !added) {
    return added;
  }
  // Set before the popup is shown, so its first focus loss is handled. The handler keeps a
  // reference to app, which must outlive the window.
  app.windows().set_event_handler(
      spec.label, [&app, popup](WindowEvent event) { on_popup_event(app, popup, event); });
  (void)app.windows().set_position(spec.label, position);
  (void)app.windows().show(spec.label);
  (void)app.windows().focus(spec.label);
  return {};
}

bool within_guard(const App& app, uint64_t opened_ms, uint64_t guard_ms) {
  uint64_t now = now_ms(app);
  // Unsigned subtraction would wrap if the clock read earlier than the opening: opened at 1000 and
  // now 990 counts as 0 elapsed, which is still within the guard.
  uint64_t elapsed = now > opened_ms ? now - opened_ms : 0;
  return elapsed < guard_ms;
}

// Hides the popup when it is shown; whether it was.
bool hide_if_visible(App& app, const char* label) {
  if (!app.windows().exists(label)) return false;
  auto visible = app.windows().is_visible(label);
  // A failed visibility query counts as hidden.
  if (!visible || !*visible) return false;
  (void)app.windows().hide(label);
  return true;
}

}  // namespace

const PopupSpec& popup_spec(Popup popup) {
  switch (popup) {
    case Popup::NavMenu:
      return kNavMenu;
    case Popup::DisPop:
      return kDisPop;
    case Popup::FavMenu:
      return kFavMenu;
    case Popup::FavPicker:
      break;
  }
  return kFavPicker;
}

Result<Point> popup_screen_position(App& app, Popup popup, const std::string& window,
                                    LogicalPoint anchor) {
  const PopupSpec& spec = popup_spec(popup);
  PopupInputs in;
  in.anchor = anchor;
  in.width = spec.initial.width;
  in.clamp = spec.clamp;
  // An unreadable or non-positive scale leaves the default of 1.0, so the conversion below works
  // in the same scale as the placement.
  if (auto scale = app.windows().scale_factor(window); scale && *scale > 0) in.scale = *scale;
  if (auto client = app.windows().inner_position(window)) {
    in.client = *client;
  } else if (spec.needs_client_position) {
    return Error{client.error()};
  }
  if (auto monitor = app.windows().monitor(window)) in.monitor = *monitor;
  LogicalPoint p = popup_position(in);
  // A page may send any anchor; far beyond every screen is as good as the edge of the range.
  constexpr double kFar = 1 << 24;
  // Clamped before rounding, because llround has no defined result for a value outside its range.
  // A logical 200 at scale 1.5 gives 300.
  auto physical = [&](double v) { return std::llround(std::clamp(v * in.scale, -kFar, kFar)); };
  return Point{physical(p.x), physical(p.y)};
}

Status present_popup(App& app, Popup popup, Point position, const nlohmann::json& reuse_payload) {
  const PopupSpec& spec = popup_spec(popup);
  if (!app.windows().exists(spec.label)) return build_popup(app, popup, position);
  // The page keeps the size it last set; the event makes it read its new data.
  (void)app.windows().set_position(spec.label, position);
  // Sent before the show, so the page can start to refresh before it is seen.
  app.events().emit_all(spec.reuse_event, reuse_payload);
  (void)app.windows().show(spec.label);
  (void)app.windows().focus(spec.label);
  return {};
}

void hide_nav_menu_popup(App& app, bool forced) {
  if (!forced && within_guard(app, win_state(app).nav_menu_opened_ms.load(), kMenuGuardMs)) return;
  hide_if_visible(app, kNavMenu.label);
}

void hide_dis_popup(App& app, bool forced) {
  if (!forced && within_guard(app, dis_popup_state(app).opened_ms.load(), kMenuGuardMs)) return;
  hide_if_visible(app, kDisPop.label);
}

void hide_fav_menu_popup(App& app, bool forced) {
  if (!forced && within_guard(app, fav_menu_opened_ms(app).value.load(), kFavMenuGuardMs)) {
    return;
  }
  // The event below goes out only when a shown menu was really hidden, so a second hide does not
  // repeat it.
  if (!hide_if_visible(app, kFavMenu.label)) return;
  uint64_t owner = win_state(app).fav_menu_owner.load();
  app.events().emit_to(chrome_label(owner), "fav-menu-hidden", nullptr);
}

void hide_fav_picker_popup(App& app) {
  if (app.windows().exists(kFavPicker.label)) (void)app.windows().hide(kFavPicker.label);
}

}  // namespace qovi
