#pragma once
// An ordinary own window holding one page in one web view under the window's label.
#include <optional>
#include <string>

#include "platform/geometry.h"
#include "platform/result.h"

namespace qovi {

class App;

struct OwnWindowSpec {
  std::string label;  // also the web view's label; the page is label + ".html"
  std::string title;
  LogicalSize size;
  std::optional<LogicalSize> min_size;  // none: not resizable
  std::string init_script;
};

// Adds the page to window `label` in a web view of the same label that fills it. A web view that
// cannot be added takes its window with it, so no half-built window stays to be reused.
Status add_own_page(App& app, const std::string& label, const std::string& page,
                    const std::string& init_script);

// Builds it hidden with its page, then shows and focuses it, so the page has the keyboard.
Status build_own_window(App& app, const OwnWindowSpec& spec);

}  // namespace qovi
