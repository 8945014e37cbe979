/*
 * Carries out the chrome's requests on browser windows and tabs. A body reads its arguments by
 * name, finds its window or tab by number, hands over the work and turns a failure into the reply.
 * The registration at the end declares those argument names and types, so a body and its entry
 * must change together. Bodies registered with task move their work to the main thread themselves,
 * while those registered with main use windows and web views directly.
 */
#include "shell/shell_commands.h"

#include <algorithm>

#include "app/app.h"
#include "app/command_table.h"
#include "shell/browser_window.h"
#include "shell/labels.h"
#include "shell/scripts.h"
#include "shell/tabs.h"
#include "shell/window_layout.h"
#include "url/url.h"

namespace qovi {
namespace {

using nlohmann::json;

// The lambda borrows the arguments by reference, which works because run_on_main hands back its
// result before this body returns.
Reply open_window(CallContext& ctx, const Args& a) {
  App& app = ctx.app;
  return done_or_error(app.runtime().run_on_main(
      [&] { return open_browser_window(app, a.text("url"), a.boolean("private")); }));
}

// The number comes from the caller's own label, so chrome-3 gets 3; a label without such a number
// gets 0.
Reply my_win(CallContext& ctx, const Args&) {
  return json(label_number(ctx.caller, "chrome-").value_or(0));
}

Reply tab_create(CallContext& ctx, const Args& a) {
  App& app = ctx.app;
  return done_or_error(app.runtime().run_on_main([&]() -> Status {
    const int64_t win = a.integer("win");
    const int64_t id = a.integer("id");
    auto window = find_browser_window(app, win);
    if (!window) return Error{window.error()};
    // Privacy is taken from the window, not from an argument, so a tab cannot differ from its
    // window.
    bool is_private = is_private_window(app, win);
    if (auto tab =
            create_tab(app, *window, win, id, a.text("url"), is_private, a.text_or_null("referer"));
        !tab) {
      return tab;
    }
    // Comes after the creation has succeeded; a failed one returns above and leaves the active tab
    // as it was.
    activate_tab(app, *window, win, id);
    return {};
  }));
}

Reply tab_navigate(CallContext& ctx, const Args& a) {
  const std::string& url = a.text("url");
  std::optional<url::Url> parsed = url::parse(url);
  // An address that does not parse is refused before the tab is looked up. The error quotes the
  // text as given, while the navigation gets the parsed form.
  if (!parsed) return error(invalid_url_error(url));
  auto tab = find_tab_webview(ctx.app, a.integer("win"), a.integer("id"));
  if (!tab) return Error{tab.error()};
  return done_or_error(ctx.app.webviews().navigate(*tab, parsed->href()));
}

// Runs a script in the tab's page; the script's own outcome is never reported.
Body run_in_tab(std::string_view script) {
  // The text is copied into the body, which runs long after registration, so it does not depend on
  // the lifetime of the view passed in.
  return [text = std::string(script)](CallContext& ctx, const Args& a) -> Reply {
    auto tab = find_tab_webview(ctx.app, a.integer("win"), a.integer("id"));
    if (!tab) return Error{tab.error()};
    return done_or_error(ctx.app.webviews().evaluate(*tab, text));
  };
}

Reply tab_zoom(CallContext& ctx, const Args& a) {
  auto tab = find_tab_webview(ctx.app, a.integer("win"), a.integer("id"));
  if (!tab) return Error{tab.error()};
  // A factor of 0.1 becomes 0.25 and one of 8 becomes 5.
  double factor = std::clamp(a.number("factor"), 0.25, 5.0);
  return done_or_error(ctx.app.webviews().set_zoom(*tab, factor));
}

// Closing a tab that is already gone succeeds too, so a repeated close does no harm; the result of
// the close itself is not reported.
Reply tab_close(CallContext& ctx, const Args& a) {
  std::string label = tab_label(a.integer("win"), a.integer("id"));
  if (ctx.app.webviews().exists(label)) (void)ctx.app.webviews().close(label);
  return json(nullptr);
}

// An unknown window is an error, but nothing is reported about the tab.
Reply tab_activate(CallContext& ctx, const Args& a) {
  const int64_t win = a.integer("win");
  auto window = find_browser_window(ctx.app, win);
  if (!window) return Error{window.error()};
  activate_tab(ctx.app, *window, win, a.integer("id"));
  return json(nullptr);
}

// After an address typed in the chrome the keys go to the page, so that the next click in the
// address field is a first click again.
Reply tab_focus(CallContext& ctx, const Args& a) {
  auto tab = find_tab_webview(ctx.app, a.integer("win"), a.integer("id"));
  if (!tab) return Error{tab.error()};
  return done_or_error(ctx.app.webviews().focus(*tab));
}

}  // namespace

void register_shell_commands(CommandTable& t) {
  const std::vector<ArgSpec> tab = {arg::integer("win"), arg::integer("id")};
  // Copies the common win and id list before adding to it, so the shared list stays as it is for
  // the other entries.
  auto with = [&tab](ArgSpec extra) {
    std::vector<ArgSpec> out = tab;
    out.push_back(std::move(extra));
    return out;
  };
  t.task("open_window", {arg::text("url"), arg::boolean("private")}, any_caller, open_window);
  t.main("my_win", {}, any_caller, my_win);
  t.task("tab_create",
         {arg::integer("win"), arg::integer("id"), arg::text("url"), arg::text_or_null("referer")},
         any_caller, tab_create);
  t.main("tab_navigate", with(arg::text("url")), any_caller, tab_navigate);
  t.main("tab_reload", tab, any_caller, run_in_tab("location.reload()"));
  t.main("tab_repair", tab, any_caller, run_in_tab(cache_repair_script()));
  t.main("tab_zoom", with(arg::number("factor")), any_caller, tab_zoom);
  t.main("tab_back", tab, any_caller, run_in_tab("history.back()"));
  t.main("tab_forward", tab, any_caller, run_in_tab("history.forward()"));
  t.main("tab_close", tab, any_caller, tab_close);
  t.main("tab_activate", tab, any_caller, tab_activate);
  t.main("tab_focus", tab, any_caller, tab_focus);
}

}  // namespace qovi
