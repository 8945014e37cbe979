#include "shell/own_window.h"

#include "app/app.h"

namespace qovi {

Status build_own_window(App& app, const OwnWindowSpec& spec) {
  platform::WindowOptions o;
  o.label = spec.label;
  o.title = spec.title;
  o.inner_size = spec.size;
  o.min_size = spec.min_size;
  o.resizable = spec.min_size.has_value();
  o.visible = false;
  if (auto built = app.windows().create(o); !built) return built;
  platform::WebViewOptions view;
  view.label = spec.label;
  view.page = spec.label + ".html";
  view.init_script = spec.init_script;
  view.fill_window = true;
  if (auto added = app.webviews().add(spec.label, view); !added) {
    (void)app.windows().close(spec.label);
    return added;
  }
  (void)app.windows().show(spec.label);
  (void)app.windows().focus(spec.label);
  return {};
}

}  // namespace qovi
