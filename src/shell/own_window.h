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

// Builds it hidden with its page, then shows and focuses it, so the page has the keyboard.
// A web view that cannot be added takes its window with it.
Status build_own_window(App& app, const OwnWindowSpec& spec);

}  // namespace qovi
