// Browser windows: labels, geometry, layout, events and the end of the process.
#include <gtest/gtest.h>

#include <map>

#include "host_fixture.h"
#include "shell/browser_window.h"
#include "shell/window_geometry.h"
#include "shell/window_layout.h"

namespace qovi {
namespace {

using nlohmann::json;
using platform::WindowEvent;
using testing::HostFixture;

// An empty scale stands for a factor that could not be read; strip is the height expected for it
// in physical pixels.
struct StripCase {
  std::optional<double> scale;
  uint32_t strip;
};

TEST(WindowGeometry, StripFollowsTheScaleFactor) {
  // The strip is 124 times the scale: 1.25 gives 155 and 1.75 gives 217. A missing scale counts as
  // 1.0. The product is clamped to the range of uint32_t, so 1e12 ends at 4294967295 and -2.0 at 0
  // instead of wrapping.
  const StripCase cases[] = {{1.0, 124},          {1.25, 155}, {1.5, 186},          {1.75, 217},
                             {std::nullopt, 124}, {0.0, 0},    {1e12, 4294967295u}, {-2.0, 0}};
  for (const auto& c : cases) {
    // The -1 only labels the missing scale in a failure message; it is not passed to strip_height.
    EXPECT_EQ(strip_height(c.scale), c.strip) << c.scale.value_or(-1);
  }
}

TEST(WindowGeometry, ShortClientAreaGivesTheTabNoHeight) {
  // The client area is 24 pixels shorter than the strip. The chrome is cut to the 100 available
  // and the tab starts at that edge with height 0, since 100 - 124 must not come out as a negative
  // or wrapped height.
  Size inner{800, 100};
  EXPECT_EQ(chrome_bounds(inner, 124), (Rect{0, 0, 800, 100}));
  EXPECT_EQ(active_tab_bounds(inner, 124), (Rect{0, 100, 800, 0}));
}

TEST(BrowserWindows, LabelsAndNumbering) {
  HostFixture host;
  host.start();
  // Numbering starts at 0, and one number ties the labels together: window 1 owns qwin-1, chrome-1
  // and content-1-0, where the last part is the tab.
  EXPECT_TRUE(host.fake.windows.exists("qwin-0"));
  EXPECT_EQ(host.fake.windows.find("qwin-0")->options.title, "QOVI Browser");
  auto reply =
      host.invoke("chrome-0", "open_window", {{"url", "https://a.test/"}, {"private", true}});
  ASSERT_FALSE(reply.rejected) << reply.error;
  auto* second = host.fake.windows.find("qwin-1");
  // The fatal assertion ends the test here, before a null pointer would be dereferenced.
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->options.title, "QOVI Browser — Navigation privée");
  EXPECT_TRUE(host.fake.webviews.exists("chrome-1"));
  auto* tab = host.fake.webviews.find("content-1-0");
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->options.private_session);
  EXPECT_EQ(tab->url, "https://a.test/");
}

TEST(BrowserWindows, ChromeInitScript) {
  // The whole string is compared, so the order of the assignments counts too. The theme script
  // passed in is appended unchanged after the window number and the private flag.
  EXPECT_EQ(
      chrome_init_script(2, false, R"(window.__QOVI_THEME={"preset":"violet","accent":null};)"),
      R"(window.__QOVI_WIN=2;window.__QOVI_PRIVATE=false;window.__QOVI_THEME={"preset":"violet","accent":null};)");
  HostFixture host;
  host.start();
  EXPECT_EQ(
      host.fake.webviews.find("chrome-0")->options.init_script,
      R"(window.__QOVI_WIN=0;window.__QOVI_PRIVATE=false;window.__QOVI_THEME={"preset":"violet","accent":null};)");
  EXPECT_EQ(host.fake.webviews.find("chrome-0")->options.page, "index.html");
}

TEST(BrowserWindows, WindowAndChromeShowTheThemeColourBeforeTheyPaint) {
  HostFixture host;
  host.start();
  EXPECT_EQ(host.fake.windows.find("qwin-0")->options.background, "#1a1240");
  EXPECT_EQ(host.fake.webviews.find("chrome-0")->options.background, "#1a1240");
  // A tab keeps the engine's own page colour.
  EXPECT_EQ(host.fake.webviews.find("content-0-0")->options.background, std::nullopt);

  // The data argument is itself JSON text inside the JSON arguments. The theme is saved before the
  // next window opens, because that window takes its colour from the theme in force when it is
  // created.
  ASSERT_FALSE(host.invoke("theme", "save_theme", {{"data", R"({"preset":"nuit","accent":null})"}})
                   .rejected);
  host.invoke("chrome-0", "open_window", {{"url", "https://a.test/"}, {"private", true}});
  EXPECT_EQ(host.fake.windows.find("qwin-1")->options.background, "#0e1014");
  EXPECT_EQ(host.fake.webviews.find("chrome-1")->options.background, "#0e1014");
}

TEST(BrowserWindows, InvalidStartUrlLeavesAWindowWithoutTabButUsesItsNumber) {
  HostFixture host;
  host.start();
  // The text has no scheme, so the tab cannot be made and the command is rejected. By then the
  // window and its chrome exist, and they stay.
  auto reply = host.invoke("chrome-0", "open_window", {{"url", "nowhere"}, {"private", false}});
  ASSERT_TRUE(reply.rejected);
  EXPECT_EQ(reply.error, "URL invalide: nowhere");
  EXPECT_TRUE(host.fake.windows.exists("qwin-1"));
  EXPECT_TRUE(host.fake.webviews.exists("chrome-1"));
  EXPECT_FALSE(host.fake.webviews.exists("content-1-0"));
  // Number 1 went to the window that got no tab, so this one becomes 2; reusing the number would
  // clash with the labels still in use.
  host.invoke("chrome-0", "open_window", {{"url", "https://a.test/"}, {"private", false}});
  EXPECT_TRUE(host.fake.windows.exists("qwin-2"));
}

TEST(BrowserWindows, ScaledLayoutParksEveryInactiveTab) {
  HostFixture host;
  // The scale is set before start() so that window 0 is already created with it.
  host.fake.windows.set_default_scale(1.25);
  host.start();
  for (int id : {1, 2}) {
    host.invoke("chrome-0", "tab_create", {{"win", 0}, {"id", id}, {"url", "https://a.test/"}});
  }
  // The new size is in place before the activation, and the Resized event follows it, so the
  // bounds below must hold after both.
  host.fake.windows.set_physical_size("qwin-0", {1000, 800});
  host.invoke("chrome-0", "tab_activate", {{"win", 0}, {"id", 1}});
  host.fake.windows.send("qwin-0", WindowEvent::Resized);

  // At 1.25 the strip is 155 high, which leaves 800 - 155 = 645 for the active tab.
  EXPECT_EQ(host.fake.webviews.find("chrome-0")->bounds, (Rect{0, 0, 1000, 155}));
  EXPECT_EQ(host.fake.webviews.find("content-0-1")->bounds, (Rect{0, 155, 1000, 645}));
  for (const char* parked : {"content-0-0", "content-0-2"}) {
    // Inactive tabs are moved, not resized: y 850 lies below the 800 high client area, and the
    // width stays at the 1375 from before the window shrank to 1000.
    const Rect& b = host.fake.webviews.find(parked)->bounds;
    EXPECT_EQ(b.y, 850) << parked;
    EXPECT_EQ(b.width, 1375) << parked << " keeps its size";
  }
}

TEST(BrowserWindows, UnknownScaleGivesTheDefaultStrip) {
  HostFixture host;
  host.start();
  // Reads start to fail only after start(), so the window has had a readable scale before. The
  // layout still runs and uses 124, the strip for scale 1.0.
  host.fake.windows.fail_scale_reads(true);
  host.fake.windows.set_physical_size("qwin-0", {900, 700});
  host.fake.windows.send("qwin-0", WindowEvent::ScaleFactorChanged);
  EXPECT_EQ(host.fake.webviews.find("chrome-0")->bounds, (Rect{0, 0, 900, 124}));
}

TEST(BrowserWindows, UnreadableSizeSkipsActivationEntirely) {
  HostFixture host;
  host.start();
  host.fake.windows.fail_size_reads(true);
  // No tab 5 was created. If activation recorded it before finding the size unreadable, the layout
  // below would treat tab 0 as inactive and park it.
  activate_tab(host.app, "qwin-0", 0, 5);
  // Sizes must be readable again, because the layout is what reveals which tab is recorded as
  // active: y 124 is the place right under the strip.
  host.fake.windows.fail_size_reads(false);
  layout_window(host.app, "qwin-0");
  EXPECT_EQ(host.fake.webviews.find("content-0-0")->bounds.y, 124) << "tab 0 is still active";
}

TEST(BrowserWindows, ExitOnlyWithTheLastBrowserWindow) {
  HostFixture host;
  host.start();
  host.invoke("chrome-0", "open_window", {{"url", "https://a.test/"}, {"private", false}});
  // This window is created directly on the platform and not through open_window, so it does not
  // count as a browser window.
  platform::WindowOptions history;
  history.label = "history";
  ASSERT_TRUE(host.fake.windows.create(history).ok());
  host.fake.windows.destroy("qwin-0");
  // The exit status is empty as long as nobody has asked the process to end.
  EXPECT_FALSE(host.fake.runtime.exit_status()) << "qwin-1 is still open";
  host.fake.windows.destroy("qwin-1");
  EXPECT_EQ(host.fake.runtime.exit_status(), 0) << "tool windows do not keep the process";
}

TEST(BrowserWindows, AWindowWhoseFirstTabFailedStillEndsTheProcessWhenClosed) {
  HostFixture host;
  host.start();
  auto reply =
      host.invoke("chrome-0", "open_window", {{"url", "pas une adresse"}, {"private", false}});
  EXPECT_TRUE(reply.rejected);
  ASSERT_TRUE(host.fake.windows.exists("qwin-1"));
  // Window 1 has no tab but must still count as a browser window. Otherwise closing window 0 would
  // end the process with window 1 still on screen.
  host.fake.windows.destroy("qwin-0");
  EXPECT_FALSE(host.fake.runtime.exit_status());
  host.fake.windows.destroy("qwin-1");
  EXPECT_EQ(host.fake.runtime.exit_status(), 0);
}

// The last window-focus event each chrome received, as "focused latest" flags.
std::map<std::string, std::string> focus_seen(const HostFixture& host) {
  // Events are read in the order they were sent and later ones overwrite earlier ones. A chrome
  // that got no such event has no entry, so comparing whole maps also checks who was told.
  std::map<std::string, std::string> seen;
  for (const auto& e : host.fake.events.all()) {
    if (e.event != "window-focus") continue;
    seen[e.target] = std::string(e.payload["focused"] ? "focused" : "-") + " " +
                     (e.payload["latest"] ? "latest" : "-");
  }
  return seen;
}

TEST(BrowserWindows, EachChromeLearnsItsFocusAndWhoWasLatest) {
  HostFixture host;
  host.start();
  host.invoke("chrome-0", "open_window", {{"url", "https://a.test/"}, {"private", false}});
  using Seen = std::map<std::string, std::string>;
  // The log still holds everything since start(), so this reads the last state sent to each
  // chrome.
  EXPECT_EQ(focus_seen(host), (Seen{{"chrome-0", "- -"}, {"chrome-1", "- latest"}}))
      << "a new window is the latest before it gains the focus";

  // The steps share one host and build on each other, so their order matters.
  struct Step {
    const char* what;
    const char* window;
    WindowEvent event;
    Seen want;
  };
  // Focus and latest are separate flags. Losing the focus to a tool window clears the first and
  // keeps the second. A gain in another window moves both, and a loss that arrives after that gain
  // must not take them away again.
  const Step steps[] = {
      {"the user clicks into window 0",
       "qwin-0",
       WindowEvent::FocusGained,
       {{"chrome-0", "focused latest"}, {"chrome-1", "- -"}}},
      {"then into the history window",
       "qwin-0",
       WindowEvent::FocusLost,
       {{"chrome-0", "- latest"}, {"chrome-1", "- -"}}},
      {"window 1 gains before window 0 loses",
       "qwin-1",
       WindowEvent::FocusGained,
       {{"chrome-0", "- -"}, {"chrome-1", "focused latest"}}},
      {"the late loss changes nothing",
       "qwin-0",
       WindowEvent::FocusLost,
       {{"chrome-0", "- -"}, {"chrome-1", "focused latest"}}},
  };
  for (const Step& s : steps) {
    // With the log emptied, an old event cannot satisfy a step. Both chromes must be told anew
    // each time, even in the last step where their flags stay the same.
    host.fake.events.clear();
    host.fake.windows.send(s.window, s.event);
    EXPECT_EQ(focus_seen(host), s.want) << s.what;
  }
  host.fake.events.clear();
  host.fake.windows.send("qwin-1", WindowEvent::Resized);
  EXPECT_TRUE(focus_seen(host).empty()) << "resizing tells nobody";
  // Closing the latest window hands its part to the one used before it.
  host.fake.events.clear();
  host.fake.windows.destroy("qwin-1");
  // The map has one entry only: the closed window's chrome is told nothing, and window 0 becomes
  // the latest without having the focus.
  EXPECT_EQ(focus_seen(host), (Seen{{"chrome-0", "- latest"}}));
}

TEST(BrowserWindows, FindAndPrivacyOfUnknownNumbers) {
  HostFixture host;
  host.start();
  // Unknown and negative numbers give the same error, while the privacy query has no error to
  // return and answers false.
  EXPECT_EQ(find_browser_window(host.app, 7).error(), "fenêtre introuvable");
  EXPECT_EQ(find_browser_window(host.app, -1).error(), "fenêtre introuvable");
  EXPECT_FALSE(is_private_window(host.app, 7));
  EXPECT_EQ(*find_browser_window(host.app, 0), "qwin-0");
}

}  // namespace
}  // namespace qovi
