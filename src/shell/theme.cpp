/*
 * Keeps the colour theme as JSON text in theme.json and derives from it a script that hands the
 * theme to a page and a window background colour. Both start from load_theme_json, which falls
 * back to the default text, so a missing or unparsable file still gives a usable theme. Saving
 * validates, writes, then announces the new text.
 */
#include "shell/theme.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/command_table.h"
#include "app/data_folder.h"
#include "app/file_io.h"

namespace qovi {
namespace {

// Keeps the stored key order, so the default reads back exactly as written.
using ordered = nlohmann::ordered_json;

std::optional<ordered> parse_json(const std::string& text) {
  ordered value = ordered::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

struct PresetBackground {
  std::string_view preset;
  const char* colour;
};

// The "bg" colours of the presets in theme-common.js; the first is the default.
constexpr PresetBackground kPresetBackgrounds[] = {
    {"violet", "#1a1240"}, {"nuit", "#0e1014"},  {"ardoise", "#121821"},
    {"ocean", "#0d1830"},  {"clair", "#f4f5fb"},
};

// The reply is the theme's text as one JSON string, not a parsed object.
Reply load_theme(CallContext& ctx, const Args&) {
  return nlohmann::json(load_theme_json(ctx.app));
}

Reply save_theme(CallContext& ctx, const Args& args) {
  const std::string& data = args.text("data");
  // This checks syntax only: 5 or [] is accepted and stored, which is why theme_background tests
  // for an object before it looks for a preset.
  if (!parse_json(data)) return error("thème invalide");
  auto path = theme_path(ctx.app);
  if (!path) return Error{path.error()};
  if (auto written = write_file_atomic(*path, data); !written) return Error{written.error()};
  // Sent only after the write has succeeded, so no page hears of a theme that was not stored.
  ctx.app.events().emit_all("theme-changed", nlohmann::json(data));
  return nlohmann::json(nullptr);
}

}  // namespace

Result<std::filesystem::path> theme_path(const App& app) {
  return data_file_path(app, "theme.json");
}

std::string load_theme_json(const App& app) {
  auto path = theme_path(app);
  if (!path) return kDefaultTheme;
  std::optional<std::string> text = read_text_file(*path);
  if (!text || !parse_json(*text)) return kDefaultTheme;
  return *text;
}

std::string theme_init_script(const App& app) {
  std::optional<ordered> theme = parse_json(load_theme_json(app));
  // Dumping drops the stored spacing: { "preset": "nuit" } becomes
  // window.__QOVI_THEME={"preset":"nuit"}; in the script.
  std::string value = theme ? theme->dump() : std::string(kDefaultTheme);
  return "window.__QOVI_THEME=" + value + ";";
}

std::string theme_background(const App& app) {
  std::optional<ordered> theme = parse_json(load_theme_json(app));
  std::string name;
  if (theme && theme->is_object()) {
    auto preset = theme->find("preset");
    if (preset != theme->end() && preset->is_string()) name = preset->get<std::string>();
  }
  const auto* found = std::find_if(std::begin(kPresetBackgrounds), std::end(kPresetBackgrounds),
                                   [&name](const PresetBackground& p) { return p.preset == name; });
  // A preset of "ocean" gives #0d1830. A missing, non-string or unknown preset finds no entry and
  // gives the first one's #1a1240, so the order of the table matters.
  return found != std::end(kPresetBackgrounds) ? found->colour : kPresetBackgrounds[0].colour;
}

void register_theme_commands(CommandTable& t) {
  t.main("load_theme", {}, refuse_tabs, load_theme);
  t.main("save_theme", {arg::text("data")}, refuse_tabs, save_theme);
}

}  // namespace qovi
