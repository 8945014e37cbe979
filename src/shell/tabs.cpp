/*
 * Builds a tab's web view inside a browser window and finds an existing one by label. Creation
 * measures the window, validates the address, fills the hook state, adds the view, navigates if a
 * referrer must be carried, then records the tab as active and lays the window out. A failure at
 * any checked step returns before the tab is recorded.
 */
#include "shell/tabs.h"

#include "app/app.h"
#include "shell/labels.h"
#include "shell/new_window_gate.h"
#include "shell/scripts.h"
#include "shell/shell_state.h"
#include "shell/tab_hooks.h"
#include "shell/window_geometry.h"
#include "shell/window_layout.h"
#include "url/url.h"

namespace qovi {

Status create_tab(App& app, const std::string& window_label, int64_t win, int64_t id,
                  const std::string& url, bool is_private,
                  const std::optional<std::string>& referer) {
  auto inner = app.windows().inner_size(window_label);
  if (!inner) return Error{inner.error()};
  auto scale = app.windows().scale_factor(window_label);
  uint32_t strip = strip_height(scale ? std::optional(*scale) : std::nullopt);

  std::optional<url::Url> parsed = url::parse(url);
  if (!parsed) return error(invalid_url_error(url));
  const std::string href = parsed->href();

  auto state = std::make_shared<TabHookState>();
  state->view_label = tab_label(win, id);
  state->chrome_label = "chrome-" + std::to_string(win);
  state->tab_id = id;
  state->last_url = std::make_shared<LastUrl>(*parsed);
  state->is_private = is_private;
  // The hook state and the page's init script below must carry the same secret, so it is drawn
  // once and read back from the state.
  state->gate_secret = new_gate_secret();

  platform::WebViewOptions view;
  view.label = tab_label(win, id);
  // With a referrer the tab starts blank, so that the real load can carry it.
  view.url = referer ? "about:blank" : href;
  view.private_session = is_private;
  view.init_script = tab_context_script(state->gate_secret);
  view.isolated_init_script = std::string(embedded_script("pw_capture.js"));
  view.hooks = make_tab_hooks(app, state);
  view.bounds = active_tab_bounds(*inner, strip);
  if (auto added = app.webviews().add(window_label, view); !added) return added;

  if (referer) {
    if (auto nav = app.webviews().navigate(view.label, href, referer); !nav) return nav;
  }
  // Recorded before the layout, because layout_window reads the active tab back: with the previous
  // id still stored, it would park the new view and show the old one.
  if (win >= 0) win_state(app).set_active_tab(static_cast<uint64_t>(win), id);
  layout_window(app, window_label);
  return {};
}

Result<std::string> find_tab_webview(App& app, int64_t win, int64_t id) {
  std::string label = tab_label(win, id);
  if (!app.webviews().exists(label)) return error("onglet introuvable");
  return label;
}

}  // namespace qovi
