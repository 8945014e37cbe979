/*
 * Opens, feeds, sizes and hides the popup windows, and carries a choice made in one back to the
 * browser window that owns it. An opening runs on the main thread: it records its data in shared
 * state, finds the window and position, and presents the popup. Get commands then hand the
 * recorded data out, and the navigation commands act on the recorded owner. Data must be recorded
 * before the popup is presented, or its page could read that of the previous opening.
 */
#include "shell/popup_commands.h"

#include <algorithm>

#include "app/app.h"
#include "app/clock.h"
#include "app/command_table.h"
#include "shell/browser_window.h"
#include "shell/labels.h"
#include "shell/popups.h"
#include "shell/shell_state.h"
#include "shell/tabs.h"
#include "url/url.h"

namespace qovi {
namespace {

using nlohmann::json;

LogicalPoint anchor_of(const Args& a) {
  return {a.number("x"), a.number("y")};
}

// The common steps after the request is recorded, as one main-thread job so that two quick
// openings find one window. `before_present` runs once the position is known.
template <class Before>
Status open_popup(App& app, Popup popup, const Args& a, const json& reuse_payload,
                  Before before_present) {
  // An unknown window or position returns before the callback runs, so the callback's writes
  // happen only for an opening that reaches the presenting step.
  auto window = find_browser_window(app, a.integer("win"));
  if (!window) return Error{window.error()};
  auto position = popup_screen_position(app, popup, *window, anchor_of(a));
  if (!position) return Error{position.error()};
  before_present();
  return present_popup(app, popup, *position, reuse_payload);
}

Status open_popup(App& app, Popup popup, const Args& a, const json& reuse_payload) {
  return open_popup(app, popup, a, reuse_payload, [] {});
}

// A negative window number is no browser window; it is still recorded as the owner, as the
// opening records before it looks.
uint64_t owner_number(const Args& a) {
  // The cast is reversible: -1 becomes 18446744073709551615, and casting that back to int64_t
  // gives -1 again.
  return static_cast<uint64_t>(a.integer("win"));
}

Reply open_nav_menu(CallContext& ctx, const Args& a) {
  App& app = ctx.app;
  // The job borrows app and the arguments by reference. That holds because run_on_main hands back
  // the job's own status, so the job has finished when it returns.
  return done_or_error(app.runtime().run_on_main([&] {
    WinState& state = win_state(app);
    // Owner, data and time are written before the window is looked up, so they stay recorded even
    // when the opening then fails.
    state.nav_menu_owner = owner_number(a);
    state.nav_menu_data.set(a.text("data"));
    state.nav_menu_opened_ms = now_ms(app);
    return open_popup(app, Popup::NavMenu, a, nullptr);
  }));
}

Reply open_dis_pop(CallContext& ctx, const Args& a) {
  App& app = ctx.app;
  return done_or_error(app.runtime().run_on_main([&] {
    DisPopupState& state = dis_popup_state(app);
    state.data.set(a.text("data"));
    state.opened_ms = now_ms(app);
    return open_popup(app, Popup::DisPop, a, nullptr);
  }));
}

Reply open_fav_menu(CallContext& ctx, const Args& a) {
  App& app = ctx.app;
  return done_or_error(app.runtime().run_on_main([&] {
    win_state(app).fav_menu_owner = owner_number(a);
    const uint64_t index = a.unsigned_int("index");
    // The index travels two ways: as the reuse payload, and through the callback as the value
    // get_fav_menu_index returns. The callback runs after the lookups, so a failed one leaves the
    // earlier index and time in place.
    return open_popup(app, Popup::FavMenu, a, json(index), [&] {
      fav_menu_index(app).value = static_cast<size_t>(index);
      fav_menu_opened_ms(app).value = now_ms(app);
    });
  }));
}

Reply open_fav_picker(CallContext& ctx, const Args& a) {
  App& app = ctx.app;
  return done_or_error(app.runtime().run_on_main([&] {
    // Owner, address and title are set as one value, so one opening replaces all three together.
    win_state(app).pending_favorite.set(
        PendingFavorite{owner_number(a), a.text("url"), a.text("title")});
    return open_popup(app, Popup::FavPicker, a, nullptr);
  }));
}

Reply get_nav_menu_data(CallContext& ctx, const Args&) {
  // The text goes back as the opener sent it, wrapped in one JSON string and not parsed here.
  return json(win_state(ctx.app).nav_menu_data.get());
}

Reply get_dis_data(CallContext& ctx, const Args&) {
  return json(dis_popup_state(ctx.app).data.get());
}

Reply get_fav_menu_index(CallContext& ctx, const Args&) {
  return json(static_cast<uint64_t>(fav_menu_index(ctx.app).value.load()));
}

Reply get_fav_picker_ctx(CallContext& ctx, const Args&) {
  std::optional<PendingFavorite> pending = win_state(ctx.app).pending_favorite.get();
  if (!pending) return error("aucun favori en attente");
  // dump turns the object into text, so the reply is a JSON string that itself holds JSON, and the
  // page has to parse it once more.
  return json(json{{"win", pending->win}, {"url", pending->url}, {"title", pending->title}}.dump());
}

// A popup page sizes its own window: the caller's label names it. Any other caller (a chrome
// page) has no such window and is refused rather than shrinking its browser window.
Body resize_popup(Popup popup) {
  // popup is captured by value because the returned body is called long after resize_popup has
  // returned.
  return [popup](CallContext& ctx, const Args& a) -> Reply {
    const PopupSpec& spec = popup_spec(popup);
    if (ctx.caller != spec.label || !ctx.app.windows().exists(ctx.caller)) {
      return error("fenêtre introuvable");
    }
    // Only a lower limit applies, and the width stays at the popup's initial one. With a minimum
    // of 80, a request for 20 gives 80 and one for 300 stays 300.
    const double height = std::max(a.number("height"), spec.min_height);
    return done_or_error(
        ctx.app.windows().set_inner_size(ctx.caller, {spec.initial.width, height}));
  };
}

Body hide_with(void (*hide)(App&, bool), bool forced) {
  // Serves the popups whose hide function takes the forced flag; the favourite picker's takes
  // none, so it has a handler of its own.
  return [hide, forced](CallContext& ctx, const Args&) -> Reply {
    hide(ctx.app, forced);
    return json(nullptr);
  };
}

Reply hide_fav_picker(CallContext& ctx, const Args&) {
  hide_fav_picker_popup(ctx.app);
  return json(nullptr);
}

Reply nav_menu_go(CallContext& ctx, const Args& a) {
  App& app = ctx.app;
  uint64_t owner = win_state(app).nav_menu_owner.load();
  // The arguments carry just the chosen idx, so the window comes from the owner recorded at the
  // opening, and its chrome does the navigating.
  app.events().emit_to(chrome_label(owner), "nav-go", json(a.integer("idx")));
  hide_nav_menu_popup(app, true);
  return json(nullptr);
}

// A favourite opens as the bar opens one: web addresses only. A favourite's address is stored
// data (edited, imported, migrated), and a javascript: one would run in the page of the tab.
bool is_web_address(const url::Url& u) {
  return u.scheme() == "http" || u.scheme() == "https";
}

Reply fav_menu_navigate(CallContext& ctx, const Args& a) {
  App& app = ctx.app;
  const std::string& url = a.text("url");
  std::string failure;
  std::optional<url::Url> parsed = url::parse(url, nullptr, failure);
  if (!parsed) return error("URL invalide: " + failure);
  if (!is_web_address(*parsed)) return error("URL invalide: schéma non pris en charge");
  // Signed because tab_label takes signed numbers; active_tab_of below needs the unsigned form
  // again.
  const auto owner = static_cast<int64_t>(win_state(app).fav_menu_owner.load());
  std::optional<int64_t> tab = win_state(app).active_tab_of(static_cast<uint64_t>(owner));
  std::string view = tab ? tab_label(owner, *tab) : std::string();
  // With no active tab, or with its view gone, nothing is loaded, yet the menu still closes and
  // the reply is null. A failed navigation returns its error before the hide.
  if (tab && app.webviews().exists(view)) {
    // The parsed form is sent instead of the argument, so the address loaded is the one whose
    // scheme was checked.
    if (auto sent = app.webviews().navigate(view, parsed->href()); !sent) {
      return Error{sent.error()};
    }
  }
  hide_fav_menu_popup(app, true);
  return json(nullptr);
}

}  // namespace

void register_popup_commands(CommandTable& t) {
  const std::vector<ArgSpec> at = {arg::integer("win"), arg::number("x"), arg::number("y")};
  // Works on a copy of at, so each opener gets win, x and y followed by its own arguments, and at
  // stays unchanged for the next one.
  auto with = [&at](std::vector<ArgSpec> extra) {
    std::vector<ArgSpec> out = at;
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
  };
  const std::vector<ArgSpec> height = {arg::number("height")};

  // The openers are registered with task and post their own job to the main thread; the other
  // popup commands are registered with main.
  t.task("open_nav_menu", with({arg::text("data")}), any_caller, open_nav_menu);
  t.main("get_nav_menu_data", {}, any_caller, get_nav_menu_data);
  t.main("resize_nav_menu", height, any_caller, resize_popup(Popup::NavMenu));
  t.main("hide_nav_menu", {}, any_caller, hide_with(hide_nav_menu_popup, false));
  t.main("nav_menu_go", {arg::integer("idx")}, any_caller, nav_menu_go);

  t.task("open_dis_pop", with({arg::text("data")}), any_caller, open_dis_pop);
  t.main("get_dis_data", {}, any_caller, get_dis_data);
  t.main("resize_dis_pop", height, any_caller, resize_popup(Popup::DisPop));
  t.main("hide_dis_pop", {}, any_caller, hide_with(hide_dis_popup, true));

  t.task("open_fav_menu", with({arg::unsigned_int("index")}), any_caller, open_fav_menu);
  t.main("get_fav_menu_index", {}, any_caller, get_fav_menu_index);
  t.main("resize_fav_menu", height, any_caller, resize_popup(Popup::FavMenu));
  t.main("hide_fav_menu", {}, any_caller, hide_with(hide_fav_menu_popup, false));
  t.main("fav_menu_navigate", {arg::text("url")}, any_caller, fav_menu_navigate);

  // Tabs are refused for the two commands that write or read the pending favourite, while hiding
  // the picker is open to any caller.
  t.task("open_fav_picker", with({arg::text("title"), arg::text("url")}), refuse_tabs,
         open_fav_picker);
  t.main("get_fav_picker_ctx", {}, refuse_tabs, get_fav_picker_ctx);
  t.main("hide_fav_picker", {}, any_caller, hide_fav_picker);
}

}  // namespace qovi
