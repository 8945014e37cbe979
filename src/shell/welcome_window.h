#pragma once
// The welcome window: the first-run wizard, also opened to import favourites.
#include <string>

#include "platform/result.h"

namespace qovi {

class App;
class CommandTable;

enum class WelcomeMode { First, Import };

// Focuses an open welcome window whatever its mode, else builds one; on the main thread.
// Closing a first-run window, in any way, marks onboarding done.
Status open_welcome_window(App& app, WelcomeMode mode);
// "window.__QOVI_WELCOME_MODE='first';" and the theme script.
std::string welcome_init_script(WelcomeMode mode, const std::string& theme_script);

void register_welcome_commands(CommandTable& table);

}  // namespace qovi
