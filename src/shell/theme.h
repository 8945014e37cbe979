#pragma once
// The colour theme shared by every own page, kept in theme.json.
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace qovi {

class App;
class CommandTable;

inline constexpr const char* kDefaultTheme = R"({"preset":"violet","accent":null})";

Result<std::filesystem::path> theme_path(const App& app);
// The text of theme.json when it reads and parses as any JSON value, else the default text.
std::string load_theme_json(const App& app);
// "window.__QOVI_THEME=" + the theme + ";", the theme re-serialised from a strict parse so that
// no stored text reaches a script unparsed.
std::string theme_init_script(const App& app);
// The background colour ("#rrggbb") of the stored theme's preset, the default preset's when the
// theme names none we know; what windows show before their pages paint.
std::string theme_background(const App& app);

void register_theme_commands(CommandTable& table);

}  // namespace qovi
