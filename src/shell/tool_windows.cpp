/*
 * Opens the tool windows from one table and registers their opening commands. A command runs
 * open_tool_window on the main thread, which either refreshes and focuses the existing window or
 * builds a new one from its table entry and an init script. A few tools need extra steps, chosen
 * by comparing labels.
 */
#include "shell/tool_windows.h"

#include <algorithm>
#include <array>

#include "app/app.h"
#include "app/command_table.h"
#include "shell/own_window.h"
#include "shell/popups.h"
#include "shell/theme.h"
#include "shell/window_services.h"

namespace qovi {
namespace {

using nlohmann::json;

// A label is the window's label, the key of the special cases below and the end of the command
// name: "history" is opened by open_history. Renaming one means changing those places too.
const std::array<ToolWindow, 10> kTools = {{
    {"about", "À propos", {360, 380}, std::nullopt},
    {"theme", "Thème", {480, 640}, LogicalSize{360, 440}},
    {"usage", "Temps d'écran", {580, 700}, LogicalSize{420, 420}},
    {"manager", "Favoris", {580, 660}, LogicalSize{420, 400}},
    {"history", "Historique", {560, 640}, LogicalSize{380, 360}},
    {"downloads", "Téléchargements", {560, 600}, LogicalSize{380, 340}},
    {"passwords", "Coffre-fort", {660, 640}, LogicalSize{460, 420}},
    {"dis", "Digital Impact Score", {620, 740}, LogicalSize{460, 520}},
    {"kids", "Mode enfants", {560, 720}, LogicalSize{420, 480}},
    {"attention", "Impact attentionnel", {600, 760}, LogicalSize{460, 520}},
}};

bool is(const ToolWindow& tool, std::string_view label) {
  return tool.label == label;
}

std::string init_script_of(const App& app, const ToolWindow& tool) {
  std::string theme = theme_init_script(app);
  if (!is(tool, "about")) return theme;
  // The version comes from the built-in configuration, never from a page.
  return "window.__QOVI_VERSION='" + app.config().version + "';" + theme;
}

// An open window keeps its page, so the dis and passwords pages are sent a refresh event instead
// of being rebuilt. A failed focus is ignored, and the opening still counts as done.
void reuse(App& app, const ToolWindow& tool) {
  if (is(tool, "dis")) app.events().emit_all("dis-refresh", nullptr);
  (void)app.windows().focus(tool.label);
  if (is(tool, "passwords")) app.events().emit_to("passwords", "pw-refresh", nullptr);
}

// Without a vault service the window still opens, just with no event handler.
void attach_vault_handler(App& app) {
  auto services = app.state().get<WindowServices>();
  if (!services || !services->on_vault_window_event) return;
  app.windows().set_event_handler("passwords", services->on_vault_window_event);
}

Body opener(const ToolWindow& tool) {
  // The tool is captured by value, so the stored body does not depend on the caller's reference.
  // The inner lambda borrows locals, which works because its result is needed here before the body
  // returns.
  return [tool](CallContext& ctx, const Args&) -> Reply {
    App& app = ctx.app;
    return done_or_error(app.runtime().run_on_main([&] { return open_tool_window(app, tool); }));
  };
}

}  // namespace

std::optional<ToolWindow> tool_window(const std::string& label) {
  auto it = std::find_if(kTools.begin(), kTools.end(),
                         [&](const ToolWindow& tool) { return is(tool, label); });
  if (it == kTools.end()) return std::nullopt;
  return *it;
}

std::string tool_window_title(const ToolWindow& tool) {
  return std::string(tool.name) + " — QOVI Browser";
}

Status open_tool_window(App& app, const ToolWindow& tool) {
  // The impact bubble goes whether or not the full page is open already.
  if (is(tool, "dis")) hide_dis_popup(app, true);
  if (app.windows().exists(tool.label)) {
    reuse(app, tool);
    return {};
  }
  OwnWindowSpec spec{tool.label, tool_window_title(tool), tool.size, tool.min_size,
                     init_script_of(app, tool)};
  if (auto built = build_own_window(app, spec); !built) return built;
  // Needed only after a build: the reuse path returns earlier and leaves the handler already
  // attached in place.
  if (is(tool, "passwords")) attach_vault_handler(app);
  return {};
}

void register_tool_window_commands(CommandTable& t) {
  // open_attention belongs to the attention module, which opens its window through the family.
  for (const ToolWindow& tool : kTools) {
    // Skipping it here keeps open_attention from being registered from this table as well; its
    // window still comes from kTools.
    if (is(tool, "attention")) continue;
    t.task(std::string("open_") + tool.label, {}, any_caller, opener(tool));
  }
}

}  // namespace qovi
