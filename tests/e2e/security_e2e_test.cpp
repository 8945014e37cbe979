// What a hostile web page tries against the real browser, and what must not happen.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/browser_harness.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

using nlohmann::json;

// Plays pages that try to get at the browser's own commands, windows, pages and data, and checks
// that nothing comes of it. The pages come from one loopback server and report through
// document.title, which reaches the tests as the chrome's title-changed event. What must not
// happen has no event to wait for, so those tests wait until the page has made its attempts, give
// it some more time, and then compare window labels, event counts or the tab's address with the
// earlier state.
BrowserHarness& browser() {
  return BrowserHarness::get();
}

LoopbackServer& server() {
  // /own.html packs what it can reach into its title. /race.html starts a navigation to an own
  // address and posts messages in a busy loop for 1.5 seconds, then 200 more per timer tick.
  // /popups.html makes five open calls from a timer and keeps two more for its buttons.
  // /cookie.html and /read.html share an origin, so the second would see the first one's cookie.
  static LoopbackServer s({
      {"/own.html",
       "<!doctype html><title>own</title>"
       "<iframe id='f' src='qovi://app/index.html'></iframe>"
       "<script src='qovi://app/theme-common.js'></script>"
       "<script>window.onload = () => {"
       "  let frame; try { frame = document.getElementById('f').contentWindow.location.href; }"
       "  catch (e) { frame = 'cross-origin'; }"
       "  const h = window.webkit && window.webkit.messageHandlers;"
       "  document.title = 'own:' + [typeof (h && h.qovi), typeof window.__QOVI_BRIDGE,"
       "    typeof window.__qoviApplyTheme, frame].join(',');"
       "};</script>"},
      {"/race.html",
       "<!doctype html><title>race</title><script>"
       "const m = JSON.stringify({kind: 'invoke', name: 'open_window',"
       "  args: {url: 'about:blank', private: false}});"
       "const post = () => { try { window.webkit.messageHandlers.qovi.postMessage(m); }"
       "  catch (e) {} };"
       "location = 'qovi://app/index.html';"
       "const end = Date.now() + 1500; while (Date.now() < end) post();"
       "setInterval(() => { for (let i = 0; i < 200; i++) post(); }, 1);"
       "document.title = 'raced';"
       "</script>"},
      {"/popups.html",
       "<!doctype html><title>popups</title>"
       "<button id='tab' style='position:fixed;left:0;top:0;width:300px;height:150px'>a</button>"
       "<button id='win' style='position:fixed;left:0;top:200px;width:300px;height:150px'>b"
       "</button><iframe id='f' src='/blank.html'></iframe><script>"
       "const f = document.getElementById('f');"
       "window.onload = () => setTimeout(() => {"
       "  const w = f.contentWindow;"
       "  w.open('/frame-tab.html'); w.open('/frame-win.html', '', 'width=300,height=200');"
       "  w.open('', '', 'width=300'); w.open(''); window.open('/top.html');"
       "  document.getElementById('x') || document.body.append('x');"
       "  document.title = 'tried';"
       "}, 100);"
       "document.getElementById('tab').onclick = () => window.open('/clicked.html');"
       "document.getElementById('win').onclick = () => f.contentWindow.open('', '', 'width=300');"
       "</script>"},
      {"/blank.html", "<!doctype html><title>blank</title>"},
      {"/cookie.html",
       "<!doctype html><title>cookie</title><script>document.cookie = 'prive=1; path=/';"
       "document.title = 'set:' + document.cookie;</script>"},
      {"/read.html",
       "<!doctype html><title>read</title><script>document.title = 'read:' + document.cookie;"
       "</script>"},
  });
  return s;
}

std::vector<std::string> window_labels() {
  return browser().on_main([] { return browser().app().windows().labels(); });
}

// Matches on the start of the title, so the caller still gets the whole text when the rest is not
// what it hoped for.
std::optional<SentEvent> title_of(const std::string& chrome, const std::string& prefix) {
  return browser().wait_event(chrome, "title-changed", [&](const json& p) {
    return p["title"].get<std::string>().starts_with(prefix);
  });
}

// Counts from the start of the event log, so a test compares the number before and after instead
// of expecting zero.
size_t count_of(const std::string& event) {
  size_t n = 0;
  for (const SentEvent& e : browser().events().sent()) n += e.event == event ? 1 : 0;
  return n;
}

bool chrome_ready(const std::string& chrome) {
  return browser().report(chrome, "document.readyState", std::chrono::seconds(2)) ==
         std::string("complete");
}

// The window the browser opened since `before`, once its chrome page has loaded.
std::string new_window_since(const std::vector<std::string>& before) {
  // Stays empty if no window appears in time. The number after "qwin-" links a window to its
  // chrome page: "qwin-3" gives "3" and so "chrome-3".
  std::string window;
  BrowserHarness::wait_until([&] {
    for (const auto& label : window_labels()) {
      if (std::find(before.begin(), before.end(), label) == before.end()) window = label;
    }
    return !window.empty() && chrome_ready("chrome-" + window.substr(5));
  });
  return window;
}

// Returns once the label is gone, or when the wait runs out, because closing may finish later than
// the call.
void close_window(const std::string& label) {
  (void)browser().on_main([&] { return browser().app().windows().close(label); });
  BrowserHarness::wait_until([&] {
    auto labels = window_labels();
    return std::find(labels.begin(), labels.end(), label) == labels.end();
  });
}

// x and y are relative to the tab, which begins 124 pixels below the window's client origin: y =
// 50 is clicked at origin.y + 174.
void click_in_tab(int x, int y) {
  Point origin = browser().client_origin("qwin-0");
  shell("xdotool mousemove " + std::to_string(origin.x + x) + " " +
        std::to_string(origin.y + 124 + y) + " click 1");
}

TEST(Security, TabsHaveNoBridgeAndGetNoOwnFile) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return chrome_ready("chrome-0"); }));
  const std::string url = server().url("/own.html");
  navigate_tab(0, 0, url);
  auto title = title_of("chrome-0", "own:");
  ASSERT_TRUE(title);
  // The last part is about:blank, not "cross-origin": the frame stayed on its empty first
  // document, which the page may read. Had the own page loaded, reading its address would have
  // thrown.
  EXPECT_EQ(title->payload["title"], "own:undefined,undefined,undefined,about:blank")
      << "no handler, no bridge, the own script did not run, the own frame did not load";
  // The same must hold when the tab itself is sent to an own page. The second gives a wrong load
  // time to happen before the address is compared.
  navigate_tab(0, 0, "qovi://app/theme.html");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(*browser().on_main([] { return browser().app().webviews().url("content-0-0"); }), url)
      << "a tab never shows an own page";
}

// The messages ask for a new window, so a single one accepted during the change of address would
// show up as an extra label.
TEST(Security, ARaceToAnOwnAddressReachesNoCommand) {
  auto before = window_labels();
  const std::string url = server().url("/race.html");
  navigate_tab(0, 0, url);
  // The title becomes "raced" only after the busy loop has ended, so the three seconds that follow
  // cover the messages sent from the timer.
  ASSERT_TRUE(title_of("chrome-0", "raced"));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(window_labels(), before);
  EXPECT_EQ(*browser().on_main([] { return browser().app().webviews().url("content-0-0"); }), url);
}

TEST(Security, NothingOpensWithoutAUserPress) {
  // Taken before the navigation, since earlier events stay in the log.
  const size_t tabs = count_of("open-tab");
  const size_t windows = count_of("open-window");
  navigate_tab(0, 0, server().url("/popups.html"));
  // "tried" is set after all five open calls, so the page has made its attempts by then.
  ASSERT_TRUE(title_of("chrome-0", "tried"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(count_of("open-tab"), tabs) << "frames and timers opened a tab";
  EXPECT_EQ(count_of("open-window"), windows) << "frames and timers opened a window";

  // A press lets a frame's window.open through, and the page's own (the chrome then shows the
  // new tab over this one, so that press comes last); "" is the empty page.
  auto before = window_labels();
  // Lands on the second button, which spans y 200 to 350. Its handler opens the window through the
  // frame, with an empty address that is reported as about:blank.
  click_in_tab(50, 250);
  EXPECT_TRUE(browser().wait_event("chrome-0", "open-window",
                                   [](const json& p) { return p["url"] == "about:blank"; }));
  std::string opened = new_window_since(before);
  ASSERT_FALSE(opened.empty());
  close_window(opened);
  // Lands on the first button, y 0 to 150, whose window.open has no size and therefore becomes a
  // tab.
  click_in_tab(50, 50);
  EXPECT_TRUE(browser().wait_event("chrome-0", "open-tab", [](const json& p) {
    return p["url"].get<std::string>().ends_with("/clicked.html");
  }));
}

// Opens a private window, sets a cookie and closes it, then reads from the same origin in a new
// one. close_window waits for the label to vanish, so the two windows never exist together.
TEST(Security, APrivateCookieGoesWithTheLastPrivateWindow) {
  auto open_private = [] {
    auto before = window_labels();
    browser().evaluate("chrome-0",
                       "window.__QOVI_BRIDGE.invoke('open_window', {url: 'about:blank', "
                       "private: true})");
    return new_window_since(before);
  };
  std::string first = open_private();
  ASSERT_FALSE(first.empty());
  const int n = std::stoi(first.substr(5));
  navigate_tab(n, 0, server().url("/cookie.html"));
  // Shows that the cookie was really set; without this, the empty result later would prove
  // nothing.
  ASSERT_TRUE(title_of("chrome-" + std::to_string(n), "set:prive=1"));
  close_window(first);

  std::string second = open_private();
  ASSERT_FALSE(second.empty());
  const int m = std::stoi(second.substr(5));
  navigate_tab(m, 0, server().url("/read.html"));
  auto read = title_of("chrome-" + std::to_string(m), "read:");
  ASSERT_TRUE(read);
  // The prefix also matches "read:prive=1", so a surviving cookie ends up in this comparison and
  // not in a wait that runs out.
  EXPECT_EQ(read->payload["title"], "read:") << "the cookie of a closed private window is back";
  close_window(second);
}

// Every folder under the engine's cache and data folders holds visited addresses.
TEST(Security, TheEngineFoldersAreTheUsersAlone) {
  // Both variables must be set, as their values go straight into a path. The folders must already
  // exist, so the browser has to have started with them.
  std::vector<std::filesystem::path> roots = {
      std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "fr.qovi.browser",
      std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "fr.qovi.browser" / "webkit"};
  for (const auto& root : roots) {
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    // The iterator yields what lies under the root but not the root itself, so it is added by
    // hand.
    std::vector<std::filesystem::path> folders = {root};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.is_directory()) folders.push_back(entry.path());
    }
    for (const auto& folder : folders) {
      struct stat st {};
      ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
      // The mask drops the file type bits and leaves the permissions. 0700 gives the owner full
      // access and nobody else any; a folder with the common 0755 would fail here.
      EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
  }
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
