// The real chrome page driven as a user would: typing, clicking, the wheel, themes, private
// windows.
#include <cstdlib>

#include <gtest/gtest.h>

#include "shell/shell_state.h"
#include "support/browser_harness.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Input goes in through xdotool at screen positions worked out from the page's boxes, or through
// click() run in the chrome page where the position does not matter. Results are read from three
// sides: the events sent to a chrome page, that page's DOM, and the host's window tables on the
// main thread. Input, pages and host run apart from one another, so a step waits for the state
// that the next one needs. The tests share one browser: tab 0 and qwin-0 must outlive them, and
// the window that one test opens serves the next.
BrowserHarness& browser() {
  return BrowserHarness::get();
}

// The two links are fixed blocks of 300 by 200 px, so their centres are known to be (150, 100) and
// (550, 100) without asking the page. The title changes on load, which tells the test that the
// links can be clicked.
constexpr const char* kLinks =
    "<!doctype html><title>Liens</title><body style='margin:0;height:2000px'>"
    "<a id=tab target=_blank href='/page.html?tab' style='position:fixed;left:0;top:0;"
    "width:300px;height:200px;display:block;background:#ccf'>onglet</a>"
    "<a id=win href='/page.html?win' style='position:fixed;left:400px;top:0;width:300px;"
    "height:200px;display:block;background:#cfc'>fenêtre</a>"
    "<script>addEventListener('load', () => { document.title = 'Liens prêts'; });</script>"
    "</body>";

// cookie.html and read.html come from one origin, so a window that shared the first one's cookies
// would show qovi=1 in the title of read.html. onward.html leads to arrival.html by a link, which
// changes the tab's address without any typing.
LoopbackServer& server() {
  static LoopbackServer s({
      {"/page.html", "<!doctype html><title>Page de test</title><p>bonjour</p>"},
      {"/links.html", kLinks},
      {"/cookie.html",
       "<!doctype html><title>cookie</title><script>document.cookie = 'qovi=1; path=/';"
       "document.title = 'set:' + document.cookie;</script>"},
      {"/onward.html",
       "<!doctype html><title>Départ</title><body style='margin:0'><a href='/arrival.html' "
       "style='position:fixed;left:0;top:0;width:300px;height:200px;display:block;"
       "background:#fcc'>plus loin</a></body>"},
      {"/arrival.html", "<!doctype html><title>Arrivée</title><p>arrivé</p>"},
      {"/read.html",
       "<!doctype html><title>read</title><script>document.title = 'read:' + document.cookie;"
       "</script>"},
  });
  return s;
}

// Screen position of the centre of an element of an own page of window win.
Point element_centre(const std::string& page, const std::string& window, const std::string& sel) {
  // The centre is reckoned from the page's own corner: left 100 and width 50 give 125. This fits a
  // page whose view starts at the window's client corner, as the chrome does, and a scale of 1. If
  // the page gives no answer, x and y stay 0 and the point is that corner.
  auto box =
      browser().report(page, "(() => { const r = document.querySelector(" + js(sel) +
                                 ").getBoundingClientRect(); return Math.round(r.left + "
                                 "r.width / 2) + ',' + Math.round(r.top + r.height / 2); })()");
  Point origin = browser().client_origin(window);
  int64_t x = 0, y = 0;
  if (box) std::sscanf(box->c_str(), "%ld,%ld", &x, &y);
  return {origin.x + x, origin.y + y};
}

// A prefix lets a test wait for a title whose end it does not know yet and read the rest from the
// returned payload. The result is empty if no such title comes.
std::optional<SentEvent> title_of(const std::string& chrome, const std::string& prefix) {
  return browser().wait_event(chrome, "title-changed", [&](const json& p) {
    return p["title"].get<std::string>().starts_with(prefix);
  });
}

TEST(Chrome, TypedAddressLoadsInTheTabAndTheStripFollowsTheTitle) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  // The resize test further down puts this width back when it ends.
  EXPECT_EQ(browser().report("chrome-0", "window.innerWidth"), "1100");
  const std::string url = server().url("/page.html");
  Point field = element_centre("chrome-0", "qwin-0", "#address");
  // Here ctrl+a selects what the field holds, so the typed address replaces it whatever the click
  // does.
  ASSERT_EQ(shell("xdotool mousemove --sync " + at(field) + " click 1 key ctrl+a"), 0);
  ASSERT_EQ(shell("xdotool type --delay 10 '" + url + "' && xdotool key Return"), 0);
  ASSERT_TRUE(browser().wait_event("chrome-0", "url-changed",
                                   [&](const json& p) { return p["url"] == url; }));
  // The label is written by the chrome page after it gets the event, so it can lag behind and is
  // polled.
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-0",
                            "document.querySelector('.tab.active .tab-label')"
                            ".textContent",
                            2s) == std::string("Page de test");
  }));
  shell("import -window root " + out_dir() + "/chrome-1100.png");
}

TEST(Chrome, WheelAndLinkClicksReachTheChrome) {
  navigate_tab(0, 0, server().url("/links.html"));
  // The title comes with the head: wait for the links themselves.
  ASSERT_TRUE(title_of("chrome-0", "Liens prêts"));
  Point origin = browser().client_origin("qwin-0");
  // The tab's page starts below the strip of 124 px, so its point (150, 100) lies 224 px down the
  // window's client area.
  Point tab_link{origin.x + 150, origin.y + 124 + 100};
  Point window_link{origin.x + 550, origin.y + 124 + 100};

  ASSERT_EQ(shell("xdotool mousemove --sync " + at(tab_link) + " click 1"), 0);
  EXPECT_TRUE(browser().wait_event("chrome-0", "open-tab", [&](const json& p) {
    return p["url"] == server().url("/page.html?tab");
  }));
  // The chrome opens that tab in front (after asking whether kids mode allows it); bring the
  // links back once it has, and wait until they are.
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-0", "tabs[active].id", 2s) == std::string("1");
  }));
  browser().evaluate("chrome-0", "document.querySelector('.tab').click()");
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-0", "tabs[active].id", 2s) == std::string("0");
  }));
  // The chrome's state comes first; the click must wait for the host to show the tab's view.
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().on_main([] { return win_state(browser().app()).active_tab_of(0); }) == 0;
  }));
  // The active tab is the host's own record and does not say that the view is on screen, hence
  // this further pause before the click.
  std::this_thread::sleep_for(500ms);

  ASSERT_EQ(
      shell("xdotool mousemove --sync " + at(window_link) + " keydown shift click 1 keyup shift"),
      0);
  EXPECT_TRUE(browser().wait_event("chrome-0", "open-window", [&](const json& p) {
    return p["url"] == server().url("/page.html?win");
  }));
  // The chrome opens that window; close it so that later tests start from one window.
  BrowserHarness::wait_until([] { return browser().app().windows().exists("qwin-1"); }, 5s);
  // Closes whatever is not qwin-0 instead of counting on one name. The focus goes back to qwin-0
  // because the wheel step that follows is aimed at it.
  browser().on_main([] {
    for (const auto& label : browser().app().windows().labels()) {
      if (label != "qwin-0") (void)browser().app().windows().close(label);
    }
    (void)browser().app().windows().focus("qwin-0");
  });
  std::this_thread::sleep_for(500ms);

  // Button 5 is one notch of the wheel downwards in X; with ctrl held it asks for a smaller zoom,
  // which the event reports as dir -1.
  ASSERT_EQ(shell("xdotool mousemove --sync " + at(tab_link) + " keydown ctrl click 5 keyup ctrl"),
            0);
  auto zoom = browser().wait_event("chrome-0", "zoom-step", [](const json&) { return true; });
  ASSERT_TRUE(zoom);
  EXPECT_EQ(zoom->payload.dump(), R"({"dir":-1,"id":0})");
}

// Boxes of the strip and toolbar as the engine lays them out, in CSS pixels. A toolbar item is
// "cut" when some of it, but not all, shows through its clipping boxes.
constexpr const char* kLayout = R"js((() => {
  const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.width]; };
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    let [left, right, top, bottom] = [r.left, r.right, r.top, r.bottom];
    for (let p = el.parentElement; p; p = p.parentElement) {
      if (getComputedStyle(p).overflow === 'visible') continue;
      const c = p.getBoundingClientRect();
      [left, right] = [Math.max(left, c.left), Math.min(right, c.right)];
      [top, bottom] = [Math.max(top, c.top), Math.min(bottom, c.bottom)];
    }
    [left, right] = [Math.max(left, 0), Math.min(right, innerWidth)];
    const area = Math.max(0, right - left) * Math.max(0, bottom - top);
    return area === 0 ? 'hidden' : area >= r.width * r.height - 0.5 ? 'whole' : 'cut';
  };
  const items = [...document.querySelectorAll('#toolbar button, #toolbar #usage, #zoomlvl')]
    .filter((el) => getComputedStyle(el).display !== 'none' && el.getBoundingClientRect().width > 0);
  const list = document.getElementById('tablist');
  return JSON.stringify({
    width: innerWidth,
    tabs: [...list.querySelectorAll('.tab')].map(box),
    labels: [...list.querySelectorAll('.tab:not(.active) .tab-label')].map((el) => el.clientWidth),
    scrolls: list.scrollWidth > list.clientWidth,
    add: box(document.getElementById('tabadd')),
    address: box(document.getElementById('address')),
    items: items.map((el) => ({ id: el.id, box: box(el), shown: shown(el) })),
  });
})())js";

// No answer gives a null value, and the last argument of parse makes unreadable text a discarded
// value instead of an exception.
json layout(const std::string& chrome) {
  auto text = browser().report(chrome, kLayout);
  return text ? json::parse(*text, nullptr, false) : json();
}

// A box is the pair of left edge and width, so [10, 80] ends at 90.
double right_edge(const json& box) {
  return box[0].get<double>() + box[1].get<double>();
}

// The click is made inside the page and needs no screen position, so it also reaches a tab or a
// button that is scrolled out of sight.
void click_in(const std::string& chrome, const std::string& selector) {
  browser().evaluate(chrome, "document.querySelector(" + js(selector) + ").click()");
}

// Tab 0, which later tests use, comes first.
void close_all_but_one_tab() {
  // Closing from the right end leaves the first tab. The strip is measured again after each click,
  // and a layout that gets no answer counts as size 0 and ends the loop too.
  while (layout("chrome-0")["tabs"].size() > 1)
    click_in("chrome-0", "#tablist .tab:last-child .tab-close");
}

TEST(Chrome, TabsShareTheStripEquallyBetween80And220Pixels) {
  close_all_but_one_tab();
  const json one = layout("chrome-0");
  ASSERT_EQ(one["tabs"].size(), 1u);
  EXPECT_NEAR(one["tabs"][0][1].get<double>(), 220, 0.5) << one.dump();
  struct Case {
    size_t tabs;
    double width;  // 0: shared, below 220
  };
  // At 1100 px two tabs of 220 take 440 and fit. Seven would take 1540, so they share the room.
  // Thirteen at the lower limit of 80 take 1040, which no longer fits beside the rest of the
  // strip, so the list scrolls.
  for (Case c : {Case{2, 220}, Case{7, 0}, Case{13, 80}}) {
    while (layout("chrome-0")["tabs"].size() < c.tabs) click_in("chrome-0", "#tabadd");
    const json l = layout("chrome-0");
    const double first = l["tabs"][0][1].get<double>();
    for (const json& tab : l["tabs"]) EXPECT_NEAR(tab[1].get<double>(), first, 0.5) << l.dump();
    if (c.width > 0) {
      EXPECT_NEAR(first, c.width, 0.5) << c.tabs << " tabs: " << l.dump();
    } else {
      // The bounds stay 1 px inside 80 and 220, so a width stuck at either limit does not pass for
      // a shared one.
      EXPECT_LT(first, 219) << l.dump();
      EXPECT_GT(first, 81) << l.dump();
      // No room left unused beside the tabs: "+" sits at the right end.
      EXPECT_NEAR(right_edge(l["add"]), l["width"].get<double>() - 8, 1) << l.dump();
    }
    EXPECT_EQ(l["scrolls"], c.tabs == 13) << l.dump();
    for (const json& label : l["labels"]) EXPECT_GE(label.get<int>(), 24) << "a few letters";
  }
  shell("import -window root " + out_dir() + "/chrome-13-tabs.png");
  close_all_but_one_tab();
}

// Puts ids and boxes in one string, so one comparison catches any shift and a failure prints both
// layouts. The layout script leaves out items that are not displayed, so one that comes or goes
// changes the string as well.
std::string item_boxes(const json& l) {
  std::string out;
  for (const json& item : l["items"])
    out += item["id"].get<std::string>() + item["box"].dump() + " ";
  return out;
}

// The window call alone does not mean that the page has its new size, so the result is true only
// once the chrome page itself reports the width. The height stays at 760.
bool resized_to(int width) {
  browser().on_main([width] {
    (void)browser().app().windows().set_inner_size("qwin-0", {static_cast<double>(width), 760});
  });
  return BrowserHarness::wait_until(
      [width] { return browser().report("chrome-0", "innerWidth", 2s) == std::to_string(width); });
}

TEST(Chrome, ToolbarStaysPutAndNarrowWindowsKeepTheFieldAndWholeButtons) {
  click_in("chrome-0", "#zoomlvl");  // from 100 %, whatever came before
  const json before = layout("chrome-0");
  click_in("chrome-0", "#zoomout");
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-0", "document.getElementById('zoomlvl').textContent", 2s) ==
           std::string("90%");
  }));
  // 90% is one character shorter than 100%, so a figure whose box followed its text would move the
  // buttons beside it.
  EXPECT_EQ(item_boxes(layout("chrome-0")), item_boxes(before)) << "the zoom figure moves nothing";
  click_in("chrome-0", "#zoomlvl");

  for (int width : {800, 600}) {
    ASSERT_TRUE(resized_to(width)) << width;
    const json l = layout("chrome-0");
    EXPECT_GE(l["address"][1].get<double>(), 200) << width << ": " << l.dump();
    size_t hidden = 0;
    for (const json& item : l["items"]) {
      // At 600 px an item may disappear as a whole, but one that shows in part fails at either
      // width.
      EXPECT_NE(item["shown"], "cut") << width << ": " << item.dump();
      hidden += item["shown"] == "hidden";
    }
    if (width == 800) {
      EXPECT_EQ(hidden, 0u) << "everything fits at 800 px: " << l.dump();
    }
    shell("import -window root " + out_dir() + "/chrome-" + std::to_string(width) + ".png");
  }
  // Later tests click at places in a window of the first size, so the width is put back here.
  EXPECT_TRUE(resized_to(1100));
}

// An empty field and a page that does not answer both give an empty string, which cannot equal the
// full address that the callers compare it with.
std::string address_of(const std::string& chrome) {
  return browser().report(chrome, "document.getElementById('address').value", 2s).value_or("");
}

// One click in the field, then the keys, as a user types an address.
void type_address(const std::string& url) {
  Point field = element_centre("chrome-0", "qwin-0", "#address");
  // No --sync: it waits for a move that never comes when the pointer is there already.
  ASSERT_EQ(shell("xdotool mousemove " + at(field) + " click 1"), 0);
  // No ctrl+a is sent here, unlike in the first test: the typed address comes out right only if
  // the click has selected the old one.
  ASSERT_EQ(shell("xdotool type --delay 10 '" + url + "' && xdotool key Return"), 0);
}

// The address must match in full, so text typed into the middle of an old address leads to a
// time-out and false.
bool loaded(const std::string& url) {
  return browser()
      .wait_event("chrome-0", "url-changed", [&](const json& p) { return p["url"] == url; })
      .has_value();
}

TEST(Chrome, AddressFieldFollowsTheTabAndItsFirstClickSelectsTheWholeAddress) {
  const std::string onward = server().url("/onward.html");
  const std::string arrival = server().url("/arrival.html");
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  type_address(onward);
  ASSERT_TRUE(loaded(onward));
  EXPECT_EQ(browser().report("chrome-0", "document.hasFocus()"), "false")
      << "after Enter the keys go to the page";
  ASSERT_TRUE(title_of("chrome-0", "Départ"));

  Point origin = browser().client_origin("qwin-0");
  // Clicks the link of onward.html through the page, so the new address can reach the field only
  // from the tab's own navigation.
  ASSERT_EQ(
      shell("xdotool mousemove --sync " + at({origin.x + 150, origin.y + 124 + 100}) + " click 1"),
      0);
  ASSERT_TRUE(loaded(arrival));
  EXPECT_TRUE(BrowserHarness::wait_until([&] { return address_of("chrome-0") == arrival; }, 5s))
      << "the field still shows " << address_of("chrome-0");

  // The focus is in the page: the first click selects the whole address, which the typing
  // replaces. Then again straight after Enter.
  for (const std::string& url : {server().url("/page.html?again"), onward + "?third"}) {
    // The queries make both addresses new to this run, so an event from an earlier load cannot
    // satisfy the wait.
    type_address(url);
    EXPECT_TRUE(loaded(url)) << "typed over the old address: " << address_of("chrome-0");
    EXPECT_EQ(address_of("chrome-0"), url);
  }
}

// The second browser window, opened by the first test that needs it.
std::string second_chrome;

TEST(Chrome, WindowOpenedOnAnAddressShowsItInItsStrip) {
  // The loopback page loads before the new chrome page listens: its first reports must wait.
  const std::string url = server().url("/page.html");
  browser().evaluate("chrome-0", "window.__QOVI_BRIDGE.invoke('open_window', {url: " + js(url) +
                                     ", private: false})");
  ASSERT_TRUE(BrowserHarness::wait_until([&] {
    for (const auto& label :
         browser().on_main([] { return browser().app().webviews().labels(); })) {
      // The new window's number is not known in advance, so any ready chrome page other than
      // chrome-0 is taken. This relies on the earlier tests having closed the windows they opened.
      if (label.starts_with("chrome-") && label != "chrome-0" && page_ready(label)) {
        second_chrome = label;
      }
    }
    return !second_chrome.empty();
  }));
  // Label and address are read in one answer, so both must be right at the same moment.
  EXPECT_TRUE(BrowserHarness::wait_until([&] {
    return browser().report(second_chrome,
                            "document.querySelector('.tab.active .tab-label').textContent + ' ' "
                            "+ document.getElementById('address').value",
                            2s) == "Page de test " + url;
  }));
}

TEST(Chrome, SavedThemeRepaintsEveryBrowserWindow) {
  // The window comes from the test above; run alone, this test stops here.
  ASSERT_FALSE(second_chrome.empty());
  const std::string second = second_chrome;
  browser().evaluate("chrome-0",
                     "window.__QOVI_BRIDGE.invoke('save_theme', {data: "
                     "'{\"preset\":\"nuit\",\"accent\":\"#ABCDEF\"}'})");
  // The theme is saved from the first window and looked for in both. The accent is sent in
  // capitals, and a custom property may come back with blanks around it, so it is trimmed and put
  // in lower case before the comparison.
  for (const std::string& chrome : {std::string("chrome-0"), second}) {
    EXPECT_TRUE(BrowserHarness::wait_until([&] {
      return browser().report(chrome,
                              "document.documentElement.dataset.theme + ' ' + "
                              "getComputedStyle(document.documentElement)"
                              ".getPropertyValue('--accent').trim().toLowerCase()",
                              2s) == std::string("nuit #abcdef");
    })) << chrome;
  }
  shell("import -window root " + out_dir() + "/theme-two-windows.png");
}

TEST(Chrome, PrivateWindowButtonOpensAnEphemeralWindow) {
  navigate_tab(0, 0, server().url("/cookie.html"));
  // The cookie must exist in the normal window first, or finding none in the private one would
  // prove nothing.
  ASSERT_TRUE(title_of("chrome-0", "set:qovi=1"));
  // The labels from before the click are kept because the new window's name is not known: it is
  // the one that is missing from this list.
  auto before = browser().on_main([] { return browser().app().windows().labels(); });
  browser().evaluate("chrome-0", "document.getElementById('privatewin').click()");
  std::string window;
  ASSERT_TRUE(BrowserHarness::wait_until([&] {
    for (const auto& label : browser().on_main([] { return browser().app().windows().labels(); })) {
      if (std::find(before.begin(), before.end(), label) == before.end()) window = label;
    }
    return !window.empty();
  }));
  // Drops the five characters of "qwin-", so qwin-3 gives 3 and its chrome page is chrome-3.
  const std::string n = window.substr(5);
  const std::string chrome = "chrome-" + n;
  ASSERT_TRUE(BrowserHarness::wait_until([&] { return page_ready(chrome); }));
  EXPECT_EQ(browser().report(chrome,
                             "window.__QOVI_PRIVATE + ' ' + document.body.classList"
                             ".contains('private')"),
            "true true");
  navigate_tab(std::stoi(n), 0, server().url("/read.html"));
  auto read = title_of(chrome, "read:");
  ASSERT_TRUE(read);
  // The whole title is compared, not the prefix: with the cookies shared it would be
  // "read:qovi=1".
  EXPECT_EQ(read->payload["title"], "read:") << "the private tab sees no cookie of the others";
  shell("import -window root " + out_dir() + "/private-window.png");
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
