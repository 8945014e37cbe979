/*
 * Creates a hidden window, adds one web view that fills it, then shows and focuses it. An error in
 * the first two steps is returned; the results of showing and focusing are dropped.
 */
#include "shell/own_window.h"

#include "app/app.h"

namespace qovi {

Status add_own_page(App& app, const std::string& label, const std::string& page,
                    const std::string& init_script) {
  platform::WebViewOptions view;
  view.label = label;
  view.page = page;
  view.init_script = init_script;
  view.fill_window = true;
  if (auto added = app.webviews().add(label, view); !added) {
    (void)app.windows().close(label);
    // The caller gets the reason the view failed, whatever came of closing the window.
    return added;
  }
  return {};
}

Status build_own_window(App& app, const OwnWindowSpec& spec) {
  platform::WindowOptions o;
  o.label = spec.label;
  o.title = spec.title;
  o.inner_size = spec.size;
  o.min_size = spec.min_size;
  o.resizable = spec.min_size.has_value();
  // Hidden until the page is added, so a failed build does not flash an empty window.
  o.visible = false;
  if (auto built = app.windows().create(o); !built) return built;
  if (auto added = add_own_page(app, spec.label, spec.label + ".html", spec.init_script); !added) {
    return added;
  }
  (void)app.windows().show(spec.label);
  (void)app.windows().focus(spec.label);
  return {};
}

}  // namespace qovi
