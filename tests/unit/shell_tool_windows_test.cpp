// Tool windows and the welcome window: the family's parameters, focus on reuse with the vault's
// and the impact page's extras, and the onboarding marker.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/onboarding.h"
#include "host_fixture.h"
#include "shell/window_services.h"

namespace qovi {
namespace {

using nlohmann::json;
using platform::WindowEvent;
using platform::fake::Journal;
using testing::HostFixture;

// Opens the tool windows and the welcome window by command and compares the journal, window
// options and start scripts that the fake host records. A first opening builds a hidden window
// with its page, then shows and focuses it, while a later one finds the window by its label and
// focuses it. The vault and the impact page add a refresh event to that, each at its own point.
// The welcome tests follow a marker on disk that tells whether onboarding is done, and close
// windows in different ways to see which of them write it.
constexpr const char* kTheme = R"(window.__QOVI_THEME={"preset":"violet","accent":null};)";

struct ToolCase {
  const char* command;
  const char* label;
  const char* title;
  Size size;
  // The smallest size the window may be given; no value means that it cannot be resized at all.
  std::optional<LogicalSize> min;
};

// One host serves all rows, so the windows pile up and each one must still be built and focused on
// its own. Unlike the popups, they are not positioned by the command: the trace goes from create
// straight to show.
TEST(ToolWindows, FamilyTable) {
  const ToolCase cases[] = {
      {"open_about", "about", "À propos — QOVI Browser", {360, 380}, std::nullopt},
      {"open_theme", "theme", "Thème — QOVI Browser", {480, 640}, LogicalSize{360, 440}},
      {"open_usage", "usage", "Temps d'écran — QOVI Browser", {580, 700}, LogicalSize{420, 420}},
      {"open_manager", "manager", "Favoris — QOVI Browser", {580, 660}, LogicalSize{420, 400}},
      {"open_history", "history", "Historique — QOVI Browser", {560, 640}, LogicalSize{380, 360}},
      {"open_downloads",
       "downloads",
       "Téléchargements — QOVI Browser",
       {560, 600},
       LogicalSize{380, 340}},
      {"open_passwords",
       "passwords",
       "Coffre-fort — QOVI Browser",
       {660, 640},
       LogicalSize{460, 420}},
      {"open_dis", "dis", "Digital Impact Score — QOVI Browser", {620, 740}, LogicalSize{460, 520}},
      {"open_kids", "kids", "Mode enfants — QOVI Browser", {560, 720}, LogicalSize{420, 480}},
  };
  HostFixture host;
  host.start();
  for (const ToolCase& c : cases) {
    // The trace is compared whole, so entries of the previous row must go.
    host.fake.journal.clear();
    auto reply = host.invoke("chrome-0", c.command);
    ASSERT_FALSE(reply.rejected) << c.command << ": " << reply.error;
    const std::string l = c.label;
    EXPECT_EQ(host.fake.journal, (Journal{"create " + l + " hidden", "show " + l, "focus " + l}));
    const auto* w = host.fake.windows.find(l);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->options.title, c.title);
    EXPECT_EQ(w->inner, c.size) << l;
    EXPECT_EQ(w->options.resizable, c.min.has_value()) << l;
    if (c.min) {
      // ASSERT, because the two lines below dereference the optional.
      ASSERT_TRUE(w->options.min_size) << l;
      EXPECT_EQ(w->options.min_size->width, c.min->width) << l;
      EXPECT_EQ(w->options.min_size->height, c.min->height) << l;
    }
    EXPECT_TRUE(w->options.decorated);
    EXPECT_FALSE(w->options.skip_taskbar);
    EXPECT_FALSE(w->options.always_on_top);
    const auto* view = host.fake.webviews.find(l);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->options.page, l + ".html");
    EXPECT_TRUE(view->options.fill_window);
    EXPECT_EQ(host.fake.windows.focused_view(), l);
    // The about page gets the version ahead of the theme; the other pages get the theme alone.
    std::string script =
        l == "about" ? std::string("window.__QOVI_VERSION='0.3.0';") + kTheme : std::string(kTheme);
    EXPECT_EQ(view->options.init_script, script) << l;
  }
}

// Opens from the browser page, as the tests here are about what a second opening finds and not
// about who asks.
class ToolReuse : public ::testing::Test {
 protected:
  void SetUp() override { host.start(); }
  platform::fake::FakeReply open(const std::string& command) {
    return host.invoke("chrome-0", command);
  }
  HostFixture host;
};

TEST_F(ToolReuse, SecondOpeningOnlyFocuses) {
  open("open_history");
  (void)host.fake.windows.focus("qwin-0");
  host.fake.journal.clear();
  auto reply = open("open_history");
  EXPECT_EQ(reply.value, json(nullptr));
  // Nothing is created, shown or sent: an existing window needs the focus alone.
  EXPECT_EQ(host.fake.journal, (Journal{"focus history"}));
  EXPECT_TRUE(host.fake.windows.is_focused("history"));
}

TEST_F(ToolReuse, TwoOpeningsInOneLoopTurnBuildOneWindow) {
  // Both commands are queued before the loop runs, so the second is already waiting when the first
  // builds its window.
  auto first = host.fake.bridge.invoke("chrome-0", "open_about");
  auto second = host.fake.bridge.invoke("chrome-0", "open_about");
  host.fake.runtime.drain();
  EXPECT_FALSE(first->rejected);
  EXPECT_FALSE(second->rejected) << second->error;
  EXPECT_EQ(std::count(host.fake.journal.begin(), host.fake.journal.end(), "create about hidden"),
            1);
}

// The order differs on purpose between the two. The vault is focused first and its page alone is
// then told to refresh. The impact page's refresh goes out to all pages before the focus.
TEST_F(ToolReuse, VaultRefreshesAfterTheFocusImpactPageBefore) {
  open("open_passwords");
  open("open_dis");
  host.fake.journal.clear();
  open("open_passwords");
  EXPECT_EQ(host.fake.journal, (Journal{"focus passwords", "emit passwords pw-refresh"}));
  host.fake.journal.clear();
  open("open_dis");
  EXPECT_EQ(host.fake.journal, (Journal{"emit * dis-refresh", "focus dis"}));
}

TEST_F(ToolReuse, ImpactPageHidesTheBubbleWithinItsGuardToo) {
  // The first round builds the impact window and the second reuses it, and both paths must hide
  // the bubble. The clock does not move, so the bubble is still within the guard that holds off a
  // focus loss.
  for (bool dis_open : {false, true}) {
    host.invoke("chrome-0", "open_dis_pop", {{"win", 0}, {"x", 1}, {"y", 1}, {"data", "{}"}});
    ASSERT_TRUE(host.fake.windows.find("dispop")->visible);
    open("open_dis");
    EXPECT_FALSE(host.fake.windows.find("dispop")->visible) << "dis open before: " << dis_open;
  }
}

TEST_F(ToolReuse, VaultWindowEventsReachTheVault) {
  std::vector<WindowEvent> seen;
  // Replaces the callback in the shared services, which is the way the vault learns of its
  // window's events. It has to be set before the events it should see.
  host.app.state().get<WindowServices>()->on_vault_window_event = [&](WindowEvent e) {
    seen.push_back(e);
  };
  open("open_passwords");
  host.fake.windows.destroy("passwords");
  // The list is exact, so building and focusing the window must not have reported anything.
  EXPECT_EQ(seen, (std::vector<WindowEvent>{WindowEvent::Destroyed}));
}

TEST_F(ToolReuse, FailedBuildRepliesItsTextAndLeavesNoWindow) {
  host.fake.webviews.fail_next_add("vue refusée");
  EXPECT_EQ(open("open_kids").error, "vue refusée");
  EXPECT_FALSE(host.fake.windows.exists("kids"));
  // The failed window is gone, so this opening builds a new one instead of focusing a leftover.
  EXPECT_FALSE(open("open_kids").rejected);
}

// Asks the application's own check rather than the disk, so the tests follow the rule used at
// startup.
bool onboarded(HostFixture& host) {
  return !needs_onboarding(host.app);
}

TEST(Welcome, FirstRunOpensBesideTheBrowserWindowAndClosingMarksOnboarding) {
  HostFixture host;
  // Starts without the onboarding marker, whereas start() behaves as if onboarding were done.
  host.start_first_run();
  ASSERT_TRUE(host.fake.windows.exists("qwin-0"));
  const auto* w = host.fake.windows.find("welcome");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->options.title, "Bienvenue — QOVI Browser");
  EXPECT_EQ(w->inner, (Size{600, 660}));
  EXPECT_EQ(host.fake.windows.focused_view(), "welcome");
  // The mode is set ahead of the theme and tells the page which of its two uses it is opened for.
  EXPECT_EQ(host.fake.webviews.find("welcome")->options.init_script,
            std::string("window.__QOVI_WELCOME_MODE='first';") + kTheme);
  // Opening alone does not count: the marker is written on closing.
  EXPECT_FALSE(onboarded(host));

  // The window is already open in first-run mode and stays so; title and mode are not switched to
  // import.
  host.invoke("chrome-0", "open_import");
  EXPECT_EQ(host.fake.windows.find("welcome")->options.title, "Bienvenue — QOVI Browser")
      << "an import request only focuses it";
  host.fake.windows.destroy("welcome");  // the title-bar button
  EXPECT_TRUE(onboarded(host));
}

TEST(Welcome, OnboardedStartOpensNone) {
  HostFixture host;
  host.start();
  // The marker is in place, so the browser window comes up alone.
  EXPECT_FALSE(host.fake.windows.exists("welcome"));
}

TEST(Welcome, TheProcessEndingIsNoClosing) {
  HostFixture host;
  host.start_first_run();
  // Closing the last browser window ends the process, and the welcome window goes with it. That
  // was not the user closing it, so the next start must offer it again.
  host.fake.windows.destroy("qwin-0");
  EXPECT_EQ(host.fake.runtime.exit_status(), 0);
  EXPECT_FALSE(onboarded(host));
}

TEST(Welcome, ImportModeLeavesTheMarkerAlone) {
  HostFixture host;
  host.start();
  // start() leaves the marker in place, so it is removed first; otherwise a write by the import
  // window could not be noticed.
  std::filesystem::remove(*onboarded_path(host.app));
  EXPECT_FALSE(host.invoke("chrome-0", "open_import").rejected);
  EXPECT_EQ(host.fake.windows.find("welcome")->options.title,
            "Importer des favoris — QOVI Browser");
  EXPECT_EQ(host.fake.webviews.find("welcome")->options.init_script,
            std::string("window.__QOVI_WELCOME_MODE='import';") + kTheme);
  // The same closing that writes the marker in first-run mode must not write it here.
  host.fake.windows.destroy("welcome");
  EXPECT_FALSE(onboarded(host));
}

TEST(Welcome, DoneWritesTheMarkerAndClosesTheWindow) {
  HostFixture host;
  host.start();
  std::filesystem::remove(*onboarded_path(host.app));
  host.invoke("chrome-0", "open_import");
  // A tab is refused before anything happens: no marker is written and the window stays open.
  auto refused = host.invoke("content-0-0", "welcome_done");
  EXPECT_EQ(refused.error, "Action non autorisée depuis une page web.");
  EXPECT_FALSE(onboarded(host));
  EXPECT_TRUE(host.fake.windows.exists("welcome"));

  // Called by the page itself, in a window opened for import: an explicit finish writes the marker
  // in that mode too, where mere closing does not.
  EXPECT_EQ(host.invoke("welcome", "welcome_done").value, json(nullptr));
  EXPECT_TRUE(onboarded(host));
  EXPECT_FALSE(host.fake.windows.exists("welcome"));

  // Removed again so that the second call has something to prove. With no window to close, the
  // marker is still written and the reply is still null.
  std::filesystem::remove(*onboarded_path(host.app));
  EXPECT_EQ(host.invoke("chrome-0", "welcome_done").value, json(nullptr)) << "no window";
  EXPECT_TRUE(onboarded(host));
}

}  // namespace
}  // namespace qovi
