#pragma once
// Placing the chrome and tab web views of a browser window.
#include <cstdint>
#include <string>

namespace qovi {

class App;

// Lays out the window labelled qwin-{N}; anything else, or a size that cannot be read, does
// nothing.
void layout_window(App& app, const std::string& window_label);
// Shows tab `id` of window `win` in the tab area, parks the others and records it as active.
void activate_tab(App& app, const std::string& window_label, int64_t win, int64_t id);

}  // namespace qovi
