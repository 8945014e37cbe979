// Windows holding several web views: a chrome-like own page on top, tabs below.
#include <cstdlib>

#include "platform_gtk_harness.h"

namespace qovi::e2e {
namespace {

using platform::WindowEvent;

// Builds a browser-like window, an own page on top with one visible and one parked tab, and checks
// its geometry, its events and its end. Browser records commands, page loads, titles and window
// events while the tests run the main loop with wait_until. The views report their size through
// their titles, so the title hook doubles as the way back from page to test.
const std::map<std::string, std::string> kPages = {
    {"/tab.html",
     "<!doctype html><title>tab</title><body style='margin:0;background:#1d7f3a'>onglet</body>"},
};

// The handlers and hooks point into this object's members, so it must not move while the window
// can still call them. The two tabs show the same address, hence a separate load log and title
// list for each.
struct Browser {
  LoopbackServer server{kPages};
  CommandLog commands;
  LoadLog active_load;
  LoadLog parked_load;
  std::vector<std::string> active_titles;
  std::vector<std::string> parked_titles;
  std::vector<WindowEvent> events;

  Browser() {
    platform::Platform& p = backend();
    // Set before the chrome view is added, so its "ready" command finds a handler.
    p.bridge.set_command_handler(commands.handler());
    EXPECT_TRUE(p.windows.create(window_options("qwin-1", 800, 600)));
    p.windows.set_event_handler("qwin-1", [this](WindowEvent e) { events.push_back(e); });
    EXPECT_TRUE(p.webviews.add("qwin-1", own_view("chrome-1", {0, 0, 800, 124})));
    add_tab("content-1-0", {0, 124, 800, 476}, active_load, active_titles);
    // Parked below the window, as a browser keeps its inactive tabs.
    add_tab("content-1-1", {0, 650, 800, 476}, parked_load, parked_titles);
  }

  void add_tab(const std::string& label, Rect bounds, LoadLog& load,
               std::vector<std::string>& titles) {
    platform::WebViewOptions tab = tab_view(label, server.url("/tab.html"), bounds);
    tab.hooks.page_load = load.hook();
    // titles refers to a member of Browser, so the reference outlives this call.
    tab.hooks.title = [&titles](const std::string& t) { titles.push_back(t); };
    EXPECT_TRUE(backend().webviews.add("qwin-1", tab));
  }

  bool saw(WindowEvent e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }
};

bool contains(const std::vector<std::string>& titles, const std::string& title) {
  return std::find(titles.begin(), titles.end(), title) != titles.end();
}

// The parked tab reaches down to 650 + 476 = 1126, well past the window's 600. The window must
// keep its size all the same, and the parked view must still be laid out at its full 800 by 476.
TEST(GtkWindows, ParkedTabDoesNotGrowTheWindowAndEachViewGetsItsBounds) {
  Browser b;
  platform::Platform& p = backend();
  ASSERT_TRUE(wait_until([&] {
    return b.commands.has("ready", "chrome-1") &&
           b.active_load.finished(b.server.url("/tab.html")) &&
           b.parked_load.finished(b.server.url("/tab.html"));
  }));
  const std::string size_to_title = "document.title = innerWidth + 'x' + innerHeight";
  // Evaluated only after both pages have finished loading, since a load that came later would
  // replace the title.
  ASSERT_TRUE(p.webviews.evaluate("content-1-0", size_to_title));
  ASSERT_TRUE(p.webviews.evaluate("content-1-1", size_to_title));
  ASSERT_TRUE(wait_until([&] {
    return contains(b.active_titles, "800x476") && contains(b.parked_titles, "800x476");
  }));
  ASSERT_TRUE(b.saw(WindowEvent::Resized));
  auto size = p.windows.inner_size("qwin-1");
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (Size{800, 600}));
  EXPECT_EQ(*p.windows.scale_factor("qwin-1"), 1.0);
  auto monitor = p.windows.monitor("qwin-1");
  ASSERT_TRUE(monitor && monitor->has_value());
  EXPECT_GT((*monitor)->width, 0);
  EXPECT_LE((*monitor)->width, 1600);

  // The screenshot is taken only when an output folder is given; settling first lets the last
  // drawing reach the screen.
  if (const char* out = std::getenv("QOVI_E2E_OUT")) {
    settle();
    std::string command = std::string("import -window root '") + out + "/platform_gtk_layout.png'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
}

TEST(GtkWindows, MovingReportsMovedAndThePositionFollows) {
  Browser b;
  platform::Platform& p = backend();
  ASSERT_TRUE(wait_until([&] { return b.commands.has("ready", "chrome-1"); }));
  ASSERT_TRUE(p.windows.set_position("qwin-1", {300, 200}));
  ASSERT_TRUE(wait_until([&] { return b.saw(WindowEvent::Moved); }));
  // The position may differ from the one asked for, as window decorations can shift the client
  // area: up to 39 pixels right and 59 down are accepted. Asked repeatedly, because it may lag
  // behind the Moved event.
  ASSERT_TRUE(wait_until([&] {
    auto at = p.windows.inner_position("qwin-1");
    return at && at->x >= 300 && at->x < 340 && at->y >= 200 && at->y < 260;
  }));
}

// The labels must be gone as soon as close returns, and also when the Destroyed handler runs, so
// that a handler which counts the remaining windows does not find the one that is closing.
TEST(GtkWindows, ClosingDestroysTheWindowAndItsWebViews) {
  Browser b;
  platform::Platform& p = backend();
  ASSERT_TRUE(wait_until([&] { return b.commands.has("ready", "chrome-1"); }));
  std::vector<std::string> windows_at_destroyed;
  std::vector<std::string> views_at_destroyed;
  p.windows.set_event_handler("qwin-1", [&](WindowEvent e) {
    if (e != WindowEvent::Destroyed) return;
    windows_at_destroyed = p.windows.labels();
    views_at_destroyed = p.webviews.labels();
    // A marker that makes the list non-empty even when no view is left; without it the wait below
    // could not tell an event with no views from no event yet.
    views_at_destroyed.push_back("<destroyed>");
  });
  ASSERT_TRUE(p.windows.close("qwin-1"));
  EXPECT_FALSE(p.windows.exists("qwin-1"));
  EXPECT_TRUE(p.webviews.labels().empty());
  ASSERT_TRUE(wait_until([&] { return !views_at_destroyed.empty(); }));
  EXPECT_TRUE(windows_at_destroyed.empty());
  EXPECT_EQ(views_at_destroyed, std::vector<std::string>{"<destroyed>"});
}

}  // namespace
}  // namespace qovi::e2e
