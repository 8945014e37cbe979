// Popups and tool windows on the real desktop: where the navigation menu opens, what the window
// manager is told of it, when it goes, and windows the user cannot resize.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "support/browser_harness.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

using namespace std::chrono_literals;

// Drives the running browser from outside, with xdotool for the mouse and keys and xprop for what
// the window manager knows, and compares that with what the application and its pages say of
// themselves. Window state is read through on_main, page state through report, and nearly every
// check is polled because the desktop answers late. The popup tests share one navigation menu: the
// first creates it and the second reuses it, so they have to run in this order and in one process.
BrowserHarness& browser() {
  return BrowserHarness::get();
}

// Created on first use and kept for the whole process, so the addresses stay valid from one test
// to the next.
LoopbackServer& server() {
  static LoopbackServer s({
      {"/one.html", "<!doctype html><title>Une</title><p>une</p>"},
      {"/two.html", "<!doctype html><title>Deux</title><p>deux</p>"},
  });
  return s;
}

// The standard output of a shell command, trimmed.
std::string output_of(const std::string& command) {
  std::string out;
  // When the command cannot be started the result is simply empty, which callers treat as not
  // found.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Asked again until found: xdotool drops a whole search when any window vanishes under it.
std::string xid_of(const std::string& title) {
  // Stays empty when the time runs out, so callers check for that. The ^ and $ keep a title that
  // merely contains this one from matching.
  std::string xid;
  BrowserHarness::wait_until([&] {
    xid = output_of("xdotool search --name '^" + title + "$' 2>/dev/null | head -n 1");
    return !xid.empty();
  });
  return xid;
}

// False as well when the state cannot be read, for instance because there is no such window.
// Waiting for a window to be hidden is therefore also satisfied by a closed one, and a test that
// cares asks exists too.
bool visible(const std::string& label) {
  return browser().on_main([&] {
    auto v = browser().app().windows().is_visible(label);
    return v && *v;
  });
}

bool exists(const std::string& label) {
  return browser().on_main([&] { return browser().app().windows().exists(label); });
}

// An element's box in a page, CSS pixels of its client area: left, top, right, bottom.
std::array<int64_t, 4> box_of(const std::string& page, const std::string& selector) {
  // The page rounds the four numbers and joins them with spaces, so a report such as "8 40 44 76"
  // is read back by sscanf as left 8, top 40, right 44, bottom 76. Without a report the box stays
  // all zero.
  auto text = browser().report(page, "(() => { const r = document.querySelector(" + js(selector) +
                                         ").getBoundingClientRect(); return [r.left, r.top, "
                                         "r.right, r.bottom].map(Math.round).join(' '); })()");
  std::array<int64_t, 4> b{};
  if (text) std::sscanf(text->c_str(), "%ld %ld %ld %ld", &b[0], &b[1], &b[2], &b[3]);
  return b;
}

std::string xy(int64_t x, int64_t y) {
  return std::to_string(x) + " " + std::to_string(y);
}

// Each question waits at most two seconds, so a page that is still loading is asked again instead
// of using up the whole wait.
bool chrome_ready() {
  return BrowserHarness::wait_until([] {
    return browser().report("chrome-0", "document.readyState", 2s) == std::string("complete");
  });
}

// A failed ASSERT here leaves only this function; the calling test goes on and fails at its own
// next check.
void open_from_chrome(const std::string& command) {
  ASSERT_TRUE(chrome_ready());
  browser().evaluate("chrome-0", "window.__QOVI_BRIDGE.invoke('" + command + "')");
}

// Holds the back button of window 0 as a user does for its history list; where the button is.
std::array<int64_t, 4> long_press_back() {
  // The box is relative to the page, and the window's client origin turns it into desktop
  // coordinates. With an origin of 100,50 and a box of 8 40 44 76, the centre is 126,108.
  auto back = box_of("chrome-0", "#back");
  Point origin = browser().client_origin("qwin-0");
  const std::string centre =
      xy(origin.x + (back[0] + back[2]) / 2, origin.y + (back[1] + back[3]) / 2);
  // --sync waits for the pointer to move: it starts elsewhere.
  EXPECT_EQ(shell("xdotool mousemove 0 0 mousemove --sync " + centre +
                  " mousedown 1 sleep 0.8 mouseup 1"),
            0);
  return back;
}

bool menu_lists(const std::string& text) {
  return browser().report("navmenu", "document.body.textContent", 2s).value_or("").find(text) !=
         std::string::npos;
}

// Two pages are visited first so that the back button has a history to list. The test then follows
// the menu through its whole life: place, focus, window manager state, fitted height, minimum
// height, and hiding on a click elsewhere.
TEST(Popups, NavigationMenuOpensUnderTheBackButtonAndGoesOnAClickInTheBrowser) {
  ASSERT_TRUE(chrome_ready());
  for (const char* title : {"Une", "Deux"}) {
    navigate_tab(0, 0, server().url(title == std::string("Une") ? "/one.html" : "/two.html"));
    // Waiting for each title makes sure the first page was really shown before the next navigation
    // starts; otherwise it might not enter the history.
    ASSERT_TRUE(browser().wait_event("chrome-0", "title-changed", [&](const nlohmann::json& p) {
      return p.value("title", "") == title;
    })) << title;
  }
  std::this_thread::sleep_for(500ms);
  Point origin = browser().client_origin("qwin-0");
  auto back = long_press_back();
  ASSERT_TRUE(BrowserHarness::wait_until([] { return exists("navmenu") && visible("navmenu"); }));

  // The anchor the chrome sends is the button's bottom-left corner, 2 pixels lower.
  ASSERT_TRUE(BrowserHarness::wait_until(
      [&] {
        // Polled, since the window can be visible before the window manager has put it in its
        // final place. A button whose bottom is at 76 puts the menu at origin.y + 78.
        Point menu = browser().client_origin("navmenu");
        return menu.x == origin.x + back[0] && menu.y == origin.y + back[3] + 2;
      },
      5s))
      << "menu at " << browser().client_origin("navmenu").x << ","
      << browser().client_origin("navmenu").y << ", back button at " << back[0] << "," << back[3];

  // The menu has the focus: the window manager's idea of it is the active window's.
  std::string xid;
  ASSERT_TRUE(BrowserHarness::wait_until(
      [&] {
        // The active window may still be the browser's on the first tries, so the id is read anew
        // each time until the active window carries the ABOVE state.
        xid = output_of("xdotool getactivewindow");
        return !xid.empty() &&
               output_of("xprop -id " + xid + " _NET_WM_STATE").find("ABOVE") != std::string::npos;
      },
      5s));
  std::string states = output_of("xprop -id " + xid + " _NET_WM_STATE");
  EXPECT_NE(states.find("_NET_WM_STATE_ABOVE"), std::string::npos) << states;
  EXPECT_NE(states.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << states;

  // The page fits its window to its rows, and its view follows the window.
  ASSERT_TRUE(BrowserHarness::wait_until([] { return menu_lists("Pages précédentes"); }));
  // Two heights must agree: the window's as the application sees it and the view's as the page
  // sees it. More than 80 pixels shows that it grew to hold its rows.
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    auto size = browser().on_main([] { return browser().app().windows().inner_size("navmenu"); });
    return size && size->height > 80 &&
           browser().report("navmenu", "innerHeight", 2s) == std::to_string(size->height);
  })) << "fitted to its rows";
  EXPECT_EQ(browser().report("navmenu", "document.hasFocus()"), "true");
  // The expected size is the same whatever height is passed: 12 asks for less than the minimum, so
  // the window stops at 40 and keeps its width of 340.
  auto resize_to = [](int height) {
    browser().evaluate("navmenu", "window.__QOVI_BRIDGE.invoke('resize_nav_menu', {height: " +
                                      std::to_string(height) + "})");
    return BrowserHarness::wait_until(
        [] {
          auto size =
              browser().on_main([] { return browser().app().windows().inner_size("navmenu"); });
          return size && *size == Size{340, 40} &&
                 browser().report("navmenu", "innerHeight", 2s) == std::string("40");
        },
        5s);
  };
  EXPECT_TRUE(resize_to(12)) << "shrinks, down to its minimum";
  shell("import -window root " + out_dir() + "/navmenu-open.png");

  std::this_thread::sleep_for(400ms);  // past the menu's guard
  // The point 500,400 lies in the browser window's tab area, outside the menu.
  ASSERT_EQ(shell("xdotool mousemove --sync " + xy(origin.x + 500, origin.y + 400) + " click 1"),
            0);
  EXPECT_TRUE(BrowserHarness::wait_until([] { return !visible("navmenu"); }, 5s));
  EXPECT_TRUE(exists("navmenu")) << "hidden, not closed";
  shell("import -window root " + out_dir() + "/navmenu-hidden.png");
}

// Needs the menu left hidden by the test before it, and checks that a hidden menu opens again,
// takes the keyboard and still acts on the window that opened it.
TEST(Popups, EscapeHidesTheReusedMenuAndARowTakesTheTabBack) {
  ASSERT_TRUE(exists("navmenu"));
  long_press_back();
  ASSERT_TRUE(BrowserHarness::wait_until([] { return visible("navmenu"); }));
  std::this_thread::sleep_for(400ms);
  ASSERT_EQ(shell("xdotool key Escape"), 0);
  EXPECT_TRUE(BrowserHarness::wait_until([] { return !visible("navmenu"); }, 5s))
      << "the key reached the page";

  // The log of sent events goes back to earlier tests, where "Une" was already announced. Counting
  // tells a new announcement from those old ones.
  auto titles_une = [] {
    auto sent = browser().events().sent();
    return std::count_if(sent.begin(), sent.end(), [](const SentEvent& e) {
      return e.target == "chrome-0" && e.event == "title-changed" &&
             e.payload.value("title", "") == "Une";
    });
  };
  const auto une_before = titles_une();
  long_press_back();
  // Both conditions matter: the window may be visible before the page has drawn its rows, and
  // box_of needs the row in place.
  ASSERT_TRUE(BrowserHarness::wait_until([] { return visible("navmenu") && menu_lists("one"); }));
  // nth-child counts from 1, so this is the panel's third child. Its box is in page pixels, hence
  // the menu's own origin is added for the click.
  auto row = box_of("navmenu", "#panel > :nth-child(3)");
  Point menu = browser().client_origin("navmenu");
  ASSERT_EQ(shell("xdotool mousemove --sync " +
                  xy(menu.x + (row[0] + row[2]) / 2, menu.y + (row[1] + row[3]) / 2) + " click 1"),
            0);
  EXPECT_TRUE(BrowserHarness::wait_until([&] { return titles_une() > une_before; }, 10s))
      << "nav-go reached the chrome of the window that opened the menu";
  EXPECT_TRUE(BrowserHarness::wait_until([] { return !visible("navmenu"); }, 5s));
}

// A fixed size is checked twice: in the hints, where equal minimum and maximum tell the window
// manager not to resize it, and by asking for 700 by 700 and finding the size unchanged.
TEST(ToolWindows, AboutWindowCannotBeResizedAndKnowsTheVersion) {
  open_from_chrome("open_about");
  std::string xid = xid_of("À propos — QOVI Browser");
  ASSERT_FALSE(xid.empty());
  auto size = [] {
    return browser().on_main([] { return browser().app().windows().inner_size("about"); });
  };
  ASSERT_TRUE(BrowserHarness::wait_until([&] {
    auto s = size();
    return s && s->width == 360;
  }));
  std::string hints = output_of("xprop -id " + xid + " WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("minimum size: 360 by 380"), std::string::npos) << hints;
  EXPECT_NE(hints.find("maximum size: 360 by 380"), std::string::npos) << hints;
  shell("xdotool windowsize " + xid + " 700 700");
  // There is no event to wait for when nothing should change, so the request simply gets a second
  // to take effect.
  std::this_thread::sleep_for(1s);
  auto after = size();
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, (Size{360, 380}));
  EXPECT_EQ(browser().report("about", "window.__QOVI_VERSION"), "0.3.0");
  EXPECT_NE(output_of("xprop -id " + xid + " _NET_WM_ICON | head -n 1").find("Icon (64 x 64)"),
            std::string::npos)
      << "the application icon";
  shell("import -window root " + out_dir() + "/about-window.png");
}

// The second command goes out once the first window is visible and its page complete, so it meets
// an existing window rather than one still opening.
TEST(ToolWindows, AToolWindowOpensOnceWithItsPage) {
  open_from_chrome("open_history");
  ASSERT_TRUE(BrowserHarness::wait_until([] { return exists("history") && visible("history"); }));
  std::string xid = xid_of("Historique — QOVI Browser");
  EXPECT_FALSE(xid.empty());
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("history", "document.readyState", 2s) == std::string("complete");
  }));
  shell("import -window root " + out_dir() + "/history-window.png");
  open_from_chrome("open_history");
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(exists("history")) << "focused again, still one window";
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
