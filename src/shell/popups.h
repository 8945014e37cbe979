#pragma once
// The four popups: small floating windows built once, hidden (never closed) when dismissed, and
// moved, refreshed, shown and focused on every later use.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/geometry.h"
#include "platform/result.h"
#include "shell/popup_position.h"

namespace qovi {

class App;

enum class Popup { NavMenu, DisPop, FavMenu, FavPicker };

struct PopupSpec {
  const char* label;  // also its web view's label
  const char* page;
  LogicalSize initial;
  double min_height;  // of the resize rule; 0 for the fixed picker
  const char* reuse_event;
  BottomClamp clamp;
  // Without the browser window's client position the menus open from (0, 0); the favourites
  // popups refuse.
  bool needs_client_position;
};

const PopupSpec& popup_spec(Popup popup);

// Where the popup opens for an anchor in browser window `window`, in physical pixels of the
// screen; an error only when the client position is needed and cannot be read.
Result<Point> popup_screen_position(App& app, Popup popup, const std::string& window,
                                    LogicalPoint anchor);
// Moves, refreshes (reuse event with payload), shows and focuses the popup, or builds it there.
Status present_popup(App& app, Popup popup, Point position, const nlohmann::json& reuse_payload);

// The hide routines: unless forced, nothing within the guard after the last opening.
void hide_nav_menu_popup(App& app, bool forced);
void hide_dis_popup(App& app, bool forced);
void hide_fav_menu_popup(App& app, bool forced);
void hide_fav_picker_popup(App& app);

}  // namespace qovi
