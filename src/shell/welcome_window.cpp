/*
 * Opens the single welcome window, as first-run wizard or favourites import, and records when
 * onboarding is done. The mode selects the title, the script variable given to the page and
 * whether closing the window counts as finishing. The mark is set by welcome_done or by the
 * destruction of a first-run window, and one window can cause both, so marking must bear
 * repetition.
 */
#include "shell/welcome_window.h"

#include "app/app.h"
#include "app/command_table.h"
#include "app/onboarding.h"
#include "shell/own_window.h"
#include "shell/theme.h"

namespace qovi {
namespace {

using nlohmann::json;

constexpr const char* kLabel = "welcome";

const char* mode_text(WelcomeMode mode) {
  return mode == WelcomeMode::Import ? "import" : "first";
}

const char* title_of(WelcomeMode mode) {
  return mode == WelcomeMode::Import ? "Importer des favoris — QOVI Browser"
                                     : "Bienvenue — QOVI Browser";
}

// The process ending with the last browser window destroys nothing through here: only a
// closing of the window itself counts.
void on_welcome_event(const App& app, platform::WindowEvent event) {
  if (event == platform::WindowEvent::Destroyed) mark_onboarded(app);
}

Reply open_import(CallContext& ctx, const Args&) {
  App& app = ctx.app;
  return done_or_error(
      app.runtime().run_on_main([&] { return open_welcome_window(app, WelcomeMode::Import); }));
}

Reply welcome_done(CallContext& ctx, const Args&) {
  App& app = ctx.app;
  // Marked whatever the mode, and before the close: an import window has no event handler here
  // that would do it.
  mark_onboarded(app);
  app.runtime().run_on_main([&] {
    // The user may have closed the window already, so its absence is not an error.
    if (app.windows().exists(kLabel)) (void)app.windows().close(kLabel);
  });
  return json(nullptr);
}

}  // namespace

std::string welcome_init_script(WelcomeMode mode, const std::string& theme_script) {
  return std::string("window.__QOVI_WELCOME_MODE='") + mode_text(mode) + "';" + theme_script;
}

Status open_welcome_window(App& app, WelcomeMode mode) {
  // An open window keeps its title, script and handler: asking for Import while the first-run
  // wizard is up only brings the wizard forward.
  if (app.windows().exists(kLabel)) {
    (void)app.windows().focus(kLabel);
    return {};
  }
  OwnWindowSpec spec{kLabel,
                     title_of(mode),
                     {600, 660},
                     LogicalSize{480, 520},
                     welcome_init_script(mode, theme_init_script(app))};
  if (auto built = build_own_window(app, spec); !built) return built;
  if (mode == WelcomeMode::First) {
    // The handler holds app by reference, so app must outlive the window.
    app.windows().set_event_handler(
        kLabel, [&app](platform::WindowEvent event) { on_welcome_event(app, event); });
  }
  return {};
}

void register_welcome_commands(CommandTable& t) {
  t.task("open_import", {}, any_caller, open_import);
  t.task("welcome_done", {}, refuse_tabs, welcome_done);
}

}  // namespace qovi
