// The popups: placement, build then reuse, guards against stray focus losses, owners, resizers
// and the favourites-menu navigation.
#include <gtest/gtest.h>

#include <algorithm>

#include "host_fixture.h"
#include "shell/popup_position.h"
#include "shell/popups.h"

namespace qovi {
namespace {

using nlohmann::json;
using platform::WindowEvent;
using testing::HostFixture;

// Sends the popup commands to a fake host under a caller's label and reads the outcome from the
// journal, windows, web views and events that the host records. The placement arithmetic is
// checked apart, as a function from inputs to a point. The popup tests draw on one table of
// openings and start on a freshly started host, with a fake clock in place of waiting. Journal and
// events pile up over a test, so they are cleared just before the step whose exact trace is
// compared.
struct PlacementCase {
  const char* what;
  // In order: scale, the browser window's origin in physical pixels, its monitor if one is known,
  // the requested offset in logical pixels, the popup's width, and the bottom clamp where it is
  // not the menu one.
  PopupInputs in;
  LogicalPoint expected;
};

// The origin is divided by the scale before the offset is added: 200 / 2 + 10 = 110 and 100 / 2 +
// 30 = 80. Side clamps keep 4 from the monitor's edges, so the right one gives 1920 - 260 - 4 =
// 1656. On the 200 wide monitor that would be -64, and the left margin wins with 4. A menu's top
// stops at 1080 - 120 = 960, while the picker counts its body of 424: 900 - 8 - 424 = 468.
TEST(PopupPosition, Table) {
  const Rect full_hd{0, 0, 1920, 1080};
  const PlacementCase cases[] = {
      {"scaled client offset", {2.0, {200, 100}, std::nullopt, {10, 30}, 340}, {110, 80}},
      {"right clamp", {1.0, {0, 0}, full_hd, {1820, 50}, 260}, {1656, 50}},
      {"monitor narrower than the popup",
       {1.0, {0, 0}, Rect{0, 0, 200, 800}, {50, 50}, 260},
       {4, 50}},
      {"left clamp on a second monitor",
       {1.0, {1920, 0}, Rect{1920, 0, 1920, 1080}, {-50, 10}, 340},
       {1924, 10}},
      {"menu top edge 120 above the bottom", {1.0, {0, 0}, full_hd, {10, 1030}, 340}, {10, 960}},
      {"picker bottom 8 above the bottom",
       {1.0, {0, 0}, Rect{0, 0, 1600, 900}, {10, 500}, 340, BottomClamp::PickerBody},
       {10, 468}},
      {"picker that fits stays",
       {1.0, {0, 0}, full_hd, {10, 500}, 340, BottomClamp::PickerBody},
       {10, 500}},
      {"no monitor: anchor plus position, off screen too",
       {1.0, {3000, 2000}, std::nullopt, {10, 1030}, 340},
       {3010, 3030}},
      {"scale 0 counts as 1", {0.0, {200, 100}, std::nullopt, {10, 30}, 340}, {210, 130}},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the row's text
  // names it in the failure.
  for (const auto& c : cases) {
    LogicalPoint p = popup_position(c.in);
    EXPECT_DOUBLE_EQ(p.x, c.expected.x) << c.what;
    EXPECT_DOUBLE_EQ(p.y, c.expected.y) << c.what;
  }
}

// The three arguments shared by the opening commands; the builders below add what is particular to
// one popup.
json at(int win, double x, double y) {
  return {{"win", win}, {"x", x}, {"y", y}};
}

// The data travels as text, not as a nested object: the getters are expected to hand back this
// very string, and one test passes a word that is no JSON at all.
json nav_args(int win, const std::string& data = R"({"items":[]})") {
  json a = at(win, 10, 30);
  a["data"] = data;
  return a;
}

// The index is what the menu page later asks for with get_fav_menu_index, and what a reused menu
// receives as its event payload.
json fav_args(int win, uint64_t index) {
  json a = at(win, 10, 30);
  a["index"] = index;
  return a;
}

// The picker gets no data string: its getter answers a JSON text made of win, url and title,
// without the position.
json picker_args(int win) {
  json a = at(win, 10, 30);
  a["url"] = "https://a.test/";
  a["title"] = "A";
  return a;
}

// One popup as the tests loop over it: the command that opens it, the label its window and web
// view share, and arguments valid for window 0.
struct Opening {
  const char* command;
  const char* label;
  json args;
};

// Built once, on first use, and handed out by reference, so references to its rows stay valid for
// the whole run. The order matters: the reuse test pairs its own table with this one by index, so
// a row added or moved here must be added or moved there too.
const std::vector<Opening>& openings() {
  static const std::vector<Opening> all = {
      {"open_nav_menu", "navmenu", nav_args(0)},
      {"open_dis_pop", "dispop", nav_args(0, R"({"score":3})")},
      {"open_fav_menu", "favmenu", fav_args(0, 2)},
      {"open_fav_picker", "favpicker", picker_args(0)},
  };
  return all;
}

// Compares whole entries, so the text must match the journal's wording exactly, "hidden" included.
size_t count(const platform::fake::Journal& journal, const std::string& entry) {
  return static_cast<size_t>(std::count(journal.begin(), journal.end(), entry));
}

// GoogleTest makes a new fixture for each test, so windows, clock and recorded events do not carry
// over from one test to another. After start() there is a browser window qwin-0 with its page
// chrome-0 and the tab content-0-0.
class Popups : public ::testing::Test {
 protected:
  void SetUp() override { host.start(); }
  // The caller comes last here, though the host takes it first, so that it can default to the
  // browser window's own page. Tests name another caller where the answer depends on who asks.
  platform::fake::FakeReply invoke(const std::string& name, json args = json::object(),
                                   const std::string& caller = "chrome-0") {
    return host.invoke(caller, name, std::move(args));
  }
  // Moves the fake clock forward from where it stands, so successive calls add up.
  void later(int64_t ms) { host.fake.os.now += ms; }
  // A missing window counts as not visible. Tests that must tell hidden from closed check exists()
  // as well.
  bool visible(const std::string& label) {
    auto* w = host.fake.windows.find(label);
    return w && w->visible;
  }
  HostFixture host;
};

TEST_F(Popups, BuiltHiddenThenPlacedShownAndFocused) {
  // At scale 2 the window's origin (200, 100) is (100, 50) logical. Adding (10, 30) gives (110,
  // 80), which the journal shows in physical pixels as 220,160.
  host.fake.windows.set_scale("qwin-0", 2.0);
  (void)host.fake.windows.set_position("qwin-0", {200, 100});
  // The popups do not exist yet, so their scale has to be set as the default for windows still to
  // come.
  host.fake.windows.set_default_scale(2.0);
  for (const Opening& o : openings()) {
    // Also drops what the setup above and the previous popup left, as the journal is compared
    // whole.
    host.fake.journal.clear();
    auto reply = invoke(o.command, o.args);
    ASSERT_FALSE(reply.rejected) << o.command << ": " << reply.error;
    EXPECT_EQ(reply.value, json(nullptr));
    const std::string l = o.label;
    // The order is part of the contract: created hidden, then moved, then shown, so the popup does
    // not appear at a wrong place first. Focus comes last.
    EXPECT_EQ(host.fake.journal,
              (platform::fake::Journal{"create " + l + " hidden", "position " + l + " 220,160",
                                       "show " + l, "focus " + l}))
        << o.command;
    auto* w = host.fake.windows.find(l);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->options.decorated);
    EXPECT_FALSE(w->options.resizable);
    EXPECT_TRUE(w->options.always_on_top);
    EXPECT_TRUE(w->options.skip_taskbar);
    EXPECT_TRUE(w->options.title.empty());
    auto* view = host.fake.webviews.find(l);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->options.page, l + ".html");
    // No theme was stored, so the page starts with the default one, set before it runs.
    EXPECT_EQ(view->options.init_script,
              R"(window.__QOVI_THEME={"preset":"violet","accent":null};)");
    EXPECT_TRUE(view->options.fill_window);
    EXPECT_EQ(host.fake.windows.focused_view(), l) << "Escape must reach the page";
    // Contrast with the reuse test, where an existing page has to be told by a broadcast that
    // there is new data.
    EXPECT_TRUE(host.fake.events.to("*").empty()) << "a new page loads its data itself";
  }
  // The picker's 340 by 424 logical pixels at scale 2.
  EXPECT_EQ(host.fake.windows.find("favpicker")->inner, (Size{680, 848}));
}

TEST_F(Popups, ReuseMovesRefreshesShowsAndFocusesOnly) {
  // Event and payload for each row of openings(), in the same order. The favourites menu carries
  // its index, 2 as in the table, and the others carry null.
  const std::vector<std::pair<const char*, json>> reuse = {
      {"nav-menu-open", nullptr},
      {"dis-pop-open", nullptr},
      {"fav-menu-open", 2},
      {"fav-picker-open", nullptr},
  };
  for (size_t i = 0; i < openings().size(); ++i) {
    const Opening& o = openings()[i];
    // The first opening builds the popup; hiding it then leaves the window in place for the second
    // one to find.
    invoke(o.command, o.args);
    (void)host.fake.windows.hide(o.label);
    host.fake.windows.set_physical_size(o.label, {340, 200});  // as its page sized it
    host.fake.events.clear();
    host.fake.journal.clear();
    // A new x proves that the reused window is really moved: 50 at scale 1 is 50 in the journal.
    json moved = o.args;
    moved["x"] = 50;
    ASSERT_FALSE(invoke(o.command, moved).rejected) << o.command;
    const std::string l = o.label;
    // No "create" and no resize in the trace. The page is told before the window shows, so it can
    // refresh while still hidden.
    EXPECT_EQ(host.fake.journal, (platform::fake::Journal{"position " + l + " 50,30",
                                                          std::string("emit * ") + reuse[i].first,
                                                          "show " + l, "focus " + l}));
    EXPECT_EQ(host.fake.events.all().front().payload, reuse[i].second);
    EXPECT_EQ(host.fake.windows.find(l)->inner, (Size{340, 200})) << "size kept";
  }
}

TEST_F(Popups, TwoOpeningsInOneLoopTurnBuildOneWindow) {
  // Goes to the bridge directly and drains the loop once for both, so the second command arrives
  // before the first has been worked through. Two calls of the fixture's invoke would not test
  // this.
  auto first = host.fake.bridge.invoke("chrome-0", "open_nav_menu", nav_args(0));
  auto second = host.fake.bridge.invoke("chrome-0", "open_nav_menu", nav_args(0));
  host.fake.runtime.drain();
  EXPECT_FALSE(first->rejected) << first->error;
  EXPECT_FALSE(second->rejected) << second->error;
  EXPECT_EQ(count(host.fake.journal, "create navmenu hidden"), 1u);
  EXPECT_EQ(host.fake.events.to("*").size(), 1u) << "the second opening reused it";
}

TEST_F(Popups, UnreadableInputs) {
  (void)host.fake.windows.set_position("qwin-0", {300, 40});
  // A failed scale read counts as 1, so (300, 40) plus (10, 30) gives (310, 70).
  host.fake.windows.fail_scale_reads(true);
  host.fake.windows.set_monitor(std::nullopt);
  invoke("open_nav_menu", nav_args(0));
  EXPECT_EQ(host.fake.windows.find("navmenu")->position, (Point{310, 70})) << "scale 1, no clamp";

  // Coordinates this large do not fit an integer pixel position, so they end at plus and minus
  // 2^24, which is 16777216.
  invoke("open_dis_pop", {{"win", 0}, {"x", 1e300}, {"y", -1e300}, {"data", ""}});
  EXPECT_EQ(host.fake.windows.find("dispop")->position, (Point{1 << 24, -(1 << 24)}))
      << "an anchor beyond every screen";

  // The popups part ways from here. The impact bubble falls back to an origin of (0, 0), while the
  // favourites menu and the picker refuse to open.
  host.fake.windows.fail_position_reads(true);
  host.fake.windows.fail_monitor_reads(true);
  invoke("open_dis_pop", nav_args(0));
  EXPECT_EQ(host.fake.windows.find("dispop")->position, (Point{10, 30})) << "from (0, 0)";
  auto fav = invoke("open_fav_menu", fav_args(0, 4));
  EXPECT_TRUE(fav.rejected);
  EXPECT_EQ(fav.error, "position unavailable");
  // The refusal comes before the build, so no hidden window is left behind.
  EXPECT_FALSE(host.fake.windows.exists("favmenu"));
  EXPECT_TRUE(invoke("open_fav_picker", picker_args(0)).rejected);
}

TEST_F(Popups, UnknownWindowKeepsWhatWasRecordedFirst) {
  // Window 7 does not exist. The index 5 is stored only after the window was found, so the getter
  // still answers the initial 0.
  auto reply = invoke("open_fav_menu", fav_args(7, 5));
  EXPECT_EQ(reply.error, "fenêtre introuvable");
  EXPECT_EQ(invoke("get_fav_menu_index").value, json(0)) << "the index follows the lookup";
  // The navigation menu works the other way round: its data is stored first and stays readable
  // although the opening fails.
  auto nav = invoke("open_nav_menu", nav_args(-1, "recorded"));
  EXPECT_EQ(nav.error, "fenêtre introuvable");
  EXPECT_EQ(invoke("get_nav_menu_data").value, json("recorded"));
  EXPECT_FALSE(host.fake.windows.exists("navmenu"));
  EXPECT_FALSE(host.fake.windows.exists("favmenu"));
}

TEST_F(Popups, GettersBeforeAndAfterOpenings) {
  // The values before a first opening. Three getters have a default to answer with, but the picker
  // has none and reports an error.
  EXPECT_EQ(invoke("get_nav_menu_data").value, json("{}"));
  EXPECT_EQ(invoke("get_dis_data").value, json(""));
  EXPECT_EQ(invoke("get_fav_menu_index").value, json(0));
  EXPECT_EQ(invoke("get_fav_picker_ctx").error, "aucun favori en attente");

  // Opening all four in a row also shows that each keeps its own data and does not overwrite
  // another's.
  for (const Opening& o : openings()) invoke(o.command, o.args);
  EXPECT_EQ(invoke("get_nav_menu_data", {}, "navmenu").value, json(R"({"items":[]})"));
  EXPECT_EQ(invoke("get_dis_data", {}, "dispop").value, json(R"({"score":3})"));
  EXPECT_EQ(invoke("get_fav_menu_index", {}, "favmenu").value, json(2));
  auto ctx = invoke("get_fav_picker_ctx", {}, "favpicker");
  // The reply is a JSON text inside a string. Parsing it before the comparison makes the order of
  // its keys irrelevant.
  EXPECT_EQ(json::parse(ctx.value.get<std::string>()),
            (json{{"win", 0}, {"url", "https://a.test/"}, {"title", "A"}}));
  EXPECT_EQ(invoke("get_fav_picker_ctx", {}, "favpicker").value, ctx.value) << "not consumed";
}

TEST_F(Popups, TabsCannotReachThePicker) {
  // The caller's label decides: content-0-0 is a tab and is refused before a window is built.
  auto open = invoke("open_fav_picker", picker_args(0), "content-0-0");
  EXPECT_EQ(open.error, "Action non autorisée depuis une page web.");
  EXPECT_FALSE(host.fake.windows.exists("favpicker"));
  // Opened properly first, so that there is a stored context which the refused calls below could
  // read or replace.
  invoke("open_fav_picker", picker_args(0));
  EXPECT_EQ(invoke("get_fav_picker_ctx", {}, "content-0-0").error,
            "Action non autorisée depuis une page web.");
  json forged = picker_args(0);
  forged["url"] = "https://evil.test/";
  invoke("open_fav_picker", forged, "content-0-0");
  EXPECT_NE(invoke("get_fav_picker_ctx", {}, "favpicker").value.get<std::string>().find("a.test"),
            std::string::npos)
      << "nothing stored for a refused caller";
}

// Times are milliseconds after the opening, one inside the guard and one past it. They bracket the
// guard's length without fixing it: between 100 and 300 for two popups, between 150 and 250 for
// the favourites menu.
struct GuardCase {
  const char* opening;
  const char* label;
  // Null for the impact bubble: its hide command ignores the guard and is tested with the forced
  // hides.
  const char* hide_command;
  int64_t keeps_at;
  int64_t hides_at;
};

TEST_F(Popups, FocusLossAndHideCommandsRespectTheGuards) {
  const GuardCase cases[] = {
      {"open_nav_menu", "navmenu", "hide_nav_menu", 100, 300},
      {"open_dis_pop", "dispop", nullptr, 100, 300},
      {"open_fav_menu", "favmenu", "hide_fav_menu", 150, 250},
  };
  for (const GuardCase& c : cases) {
    // Both sides are C strings, so one is made a std::string to compare text and not addresses.
    // The result is dereferenced unchecked: every case must name a command found in openings().
    const Opening& o = *std::find_if(openings().begin(), openings().end(), [&](const Opening& x) {
      return x.command == std::string(c.opening);
    });
    invoke(o.command, o.args);
    later(c.keeps_at);
    host.fake.windows.send(c.label, WindowEvent::FocusLost);
    // Asked by the popup's own page, and still ignored within the guard, just like the focus loss
    // before it.
    if (c.hide_command) invoke(c.hide_command, {}, c.label);
    EXPECT_TRUE(visible(c.label)) << c.label << " within its guard";
    // The clock already stands at keeps_at, so only the difference is added: 300 - 100 = 200 for
    // the navigation menu.
    later(c.hides_at - c.keeps_at);
    host.fake.windows.send(c.label, WindowEvent::FocusLost);
    EXPECT_FALSE(visible(c.label)) << c.label << " after its guard";
    EXPECT_TRUE(host.fake.windows.exists(c.label)) << "hidden, never closed";
  }
  // The picker has no guard.
  invoke("open_fav_picker", picker_args(0));
  // No time has passed since the opening, yet the focus loss hides it at once.
  host.fake.windows.send("favpicker", WindowEvent::FocusLost);
  EXPECT_FALSE(visible("favpicker"));
}

TEST_F(Popups, ForcedHidesIgnoreTheGuard) {
  // The clock is not moved in this test, so each hide falls at the very moment of the opening,
  // where a guarded one would be ignored.
  invoke("open_dis_pop", nav_args(0));
  invoke("hide_dis_pop", {}, "dispop");
  EXPECT_FALSE(visible("dispop"));
  invoke("open_nav_menu", nav_args(0));
  // Choosing an entry also hides the menu, and without regard to the guard.
  invoke("nav_menu_go", {{"idx", 0}}, "navmenu");
  EXPECT_FALSE(visible("navmenu"));
  invoke("open_fav_picker", picker_args(0));
  invoke("hide_fav_picker", {}, "favpicker");
  EXPECT_FALSE(visible("favpicker"));
}

TEST_F(Popups, FavMenuHiddenOnlyWhenItWasShown) {
  invoke("open_fav_menu", fav_args(0, 1));
  // Past the guard, or the first hide would be ignored and send nothing.
  later(300);
  host.fake.events.clear();
  invoke("hide_fav_menu", {}, "favmenu");
  invoke("hide_fav_menu", {}, "favmenu");
  ASSERT_EQ(host.fake.events.all().size(), 1u) << "a hidden menu sends nothing";
  // The notice goes to the page of the window the menu was opened for, not to everyone.
  EXPECT_EQ(host.fake.events.all()[0].target, "chrome-0");
  EXPECT_EQ(host.fake.events.all()[0].event, "fav-menu-hidden");
}

TEST_F(Popups, BrowserWindowFocusHidesTheFavouritesMenuAfterItsGuard) {
  invoke("open_fav_menu", fav_args(0, 1));
  // Opening a popup can itself stir the focus of the browser window, so the same event is ignored
  // at first and hides the menu once the guard is over.
  host.fake.windows.send("qwin-0", WindowEvent::FocusGained);
  EXPECT_TRUE(visible("favmenu")) << "the focus change the opening caused";
  later(250);
  host.fake.windows.send("qwin-0", WindowEvent::FocusGained);
  EXPECT_FALSE(visible("favmenu"));
}

TEST_F(Popups, TheLastOpenerOwnsTheMenu) {
  // The second browser window becomes number 1: window qwin-1, page chrome-1.
  invoke("open_window", {{"url", "https://b.test/"}, {"private", false}});
  (void)host.fake.windows.set_position("qwin-1", {800, 0});
  invoke("open_nav_menu", nav_args(0, "zero"));
  // Leaves just the events of the second opening, which reuses the menu that window 0 had opened.
  host.fake.events.clear();
  invoke("open_nav_menu", nav_args(1, "one"), "chrome-1");
  // The anchor follows the new owner: 800 + 10 and 0 + 30.
  EXPECT_EQ(host.fake.windows.find("navmenu")->position, (Point{810, 30}));
  EXPECT_EQ(host.fake.events.to("*").size(), 1u) << "nav-menu-open";
  EXPECT_EQ(invoke("get_nav_menu_data", {}, "navmenu").value, json("one"));
  // The navmenu page names no window in its call, so the choice is sent to whoever opened the menu
  // last.
  invoke("nav_menu_go", {{"idx", 3}}, "navmenu");
  EXPECT_TRUE(host.fake.events.to("chrome-0").empty());
  ASSERT_EQ(host.fake.events.to("chrome-1").size(), 1u);
  EXPECT_EQ(host.fake.events.to("chrome-1")[0].event, "nav-go");
  EXPECT_EQ(host.fake.events.to("chrome-1")[0].payload, json(3));

  host.fake.windows.destroy("qwin-1");
  host.fake.events.clear();
  auto reply = invoke("nav_menu_go", {{"idx", 1}}, "navmenu");
  EXPECT_FALSE(reply.rejected) << "a gone owner is no error";
}

TEST_F(Popups, ResizersClampToTheMinimumOnTheirOwnWindow) {
  // Each resizer works on the calling popup's window, so all of them must exist first.
  for (const Opening& o : openings()) invoke(o.command, o.args);
  struct Case {
    const char* command;
    const char* caller;
    double height;
    Size size;
  };
  // Width is fixed per popup and only the height is asked for. Heights below the minimum, zero and
  // negative ones included, become 40 for the two menus and 60 for the bubble. There is no upper
  // limit: 1e9 passes unchanged. The scale is 1, so sizes read the same in logical and physical
  // pixels.
  const Case cases[] = {
      {"resize_nav_menu", "navmenu", 12, {340, 40}},
      {"resize_nav_menu", "navmenu", -5, {340, 40}},
      {"resize_dis_pop", "dispop", 500, {330, 500}},
      {"resize_dis_pop", "dispop", 1, {330, 60}},
      {"resize_fav_menu", "favmenu", 0, {260, 40}},
      {"resize_fav_menu", "favmenu", 1e9, {260, 1000000000}},
  };
  for (const Case& c : cases) {
    auto reply = invoke(c.command, {{"height", c.height}}, c.caller);
    ASSERT_FALSE(reply.rejected) << c.command << ": " << reply.error;
    EXPECT_EQ(host.fake.windows.find(c.caller)->inner, c.size) << c.command << " " << c.height;
    EXPECT_EQ(host.fake.webviews.find(c.caller)->bounds, (Rect{0, 0, c.size.width, c.size.height}))
        << "the page follows its window";
  }
  // Were the caller's window taken without a check, this would shrink the browser window to 100.
  auto other = invoke("resize_nav_menu", {{"height", 100}}, "chrome-0");
  EXPECT_TRUE(other.rejected) << "a chrome page does not resize its browser window";
  EXPECT_EQ(host.fake.windows.find("qwin-0")->inner, (Size{1100, 760}));
}

TEST_F(Popups, FavMenuNavigateOutcomes) {
  invoke("open_fav_menu", fav_args(0, 0));
  // A text without a scheme fails at parsing, with another message than the unsupported schemes
  // below.
  auto bad = invoke("fav_menu_navigate", {{"url", "pas une adresse"}}, "favmenu");
  EXPECT_EQ(bad.error, "URL invalide: schéma manquant");
  EXPECT_TRUE(visible("favmenu")) << "the menu stays";

  // Only web addresses: a stored javascript: favourite would run in the tab's page.
  const std::string before = host.fake.webviews.find("content-0-0")->url;
  // Each of these has a scheme, so they get past parsing and are refused by the scheme check. The
  // second row covers a leading blank and mixed case.
  for (const char* url :
       {"javascript:alert(document.cookie)", " JavaScript:alert(1)",
        "data:text/html,<script>alert(1)</script>", "file:///etc/passwd",
        "qovi://app/passwords.html", "about:blank", "blob:https://a.test/x", "ftp://a.test/"}) {
    auto refused = invoke("fav_menu_navigate", {{"url", url}}, "favmenu");
    EXPECT_EQ(refused.error, "URL invalide: schéma non pris en charge") << url;
  }
  EXPECT_EQ(host.fake.webviews.find("content-0-0")->url, before) << "no tab was sent anywhere";
  EXPECT_TRUE(visible("favmenu"));
  for (const char* url : {"HTTP://Upper.test/", "http://a.test:8080/x"}) {
    // A successful navigation hides the menu, so it is opened again for each round.
    invoke("open_fav_menu", fav_args(0, 0));
    EXPECT_FALSE(invoke("fav_menu_navigate", {{"url", url}}, "favmenu").rejected) << url;
  }
  // Holds the address of the last round, with its port kept.
  EXPECT_EQ(host.fake.webviews.find("content-0-0")->url, "http://a.test:8080/x");

  invoke("open_fav_menu", fav_args(0, 0));
  auto good = invoke("fav_menu_navigate", {{"url", "https://c.test"}}, "favmenu");
  EXPECT_FALSE(good.rejected) << good.error;
  // The stored address is the parsed one, written out again with the path "/".
  EXPECT_EQ(host.fake.webviews.find("content-0-0")->url, "https://c.test/");
  EXPECT_FALSE(visible("favmenu")) << "forced, within the guard too";

  invoke("open_fav_menu", fav_args(0, 0));
  // An error from the web view is passed on as it is, and the menu is hidden only after the
  // navigation worked.
  host.fake.webviews.fail_navigation("refusé");
  EXPECT_EQ(invoke("fav_menu_navigate", {{"url", "https://d.test/"}}, "favmenu").error, "refusé");
  EXPECT_TRUE(visible("favmenu"));

  invoke("open_window", {{"url", "https://b.test/"}, {"private", false}});
  invoke("open_fav_menu", fav_args(1, 0), "chrome-1");
  // The menu remembers window 1 as its owner, and that window is destroyed while the menu is still
  // open.
  host.fake.windows.destroy("qwin-1");
  auto gone = invoke("fav_menu_navigate", {{"url", "https://e.test/"}}, "favmenu");
  EXPECT_FALSE(gone.rejected) << "its owner gone, the menu only hides";
  EXPECT_FALSE(visible("favmenu"));
}

TEST_F(Popups, FailedBuildLeavesNothingHalfBuilt) {
  host.fake.windows.fail_next_create("construction refusée");
  EXPECT_EQ(invoke("open_nav_menu", nav_args(0)).error, "construction refusée");
  EXPECT_FALSE(host.fake.windows.exists("navmenu"));
  // Here the window itself is created and its page then fails, so the window has to be taken down
  // again.
  host.fake.webviews.fail_next_add("vue refusée");
  EXPECT_EQ(invoke("open_nav_menu", nav_args(0)).error, "vue refusée");
  EXPECT_FALSE(host.fake.windows.exists("navmenu")) << "no window without its page";
  // A third try succeeds, so neither failure leaves a state that blocks or misleads the next
  // opening.
  EXPECT_FALSE(invoke("open_nav_menu", nav_args(0)).rejected);
  EXPECT_TRUE(host.fake.webviews.exists("navmenu"));
}

}  // namespace
}  // namespace qovi
