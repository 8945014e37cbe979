#pragma once
// Browser windows: a chrome strip over the tabs, and the process's end with the last of them.
#include <cstdint>
#include <string>

#include "platform/result.h"
#include "platform/windows.h"

namespace qovi {

class App;

// Opens browser window N on url with its chrome and tab 0.
Status open_browser_window(App& app, const std::string& url, bool is_private);
// The label of window `win`, or "fenêtre introuvable".
Result<std::string> find_browser_window(App& app, int64_t win);
bool is_private_window(App& app, int64_t win);
// "window.__QOVI_WIN=N;window.__QOVI_PRIVATE=...;" followed by the theme script.
std::string chrome_init_script(uint64_t win, bool is_private, const std::string& theme_script);
void on_browser_window_event(App& app, const std::string& label, platform::WindowEvent event);

}  // namespace qovi
