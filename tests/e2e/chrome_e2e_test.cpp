// The real chrome page driven as a user would: typing, clicking, the wheel, themes, private
// windows.
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/browser_harness.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

BrowserHarness& browser() {
  return BrowserHarness::get();
}

constexpr const char* kLinks =
    "<!doctype html><title>Liens</title><body style='margin:0;height:2000px'>"
    "<a id=tab target=_blank href='/page.html?tab' style='position:fixed;left:0;top:0;"
    "width:300px;height:200px;display:block;background:#ccf'>onglet</a>"
    "<a id=win href='/page.html?win' style='position:fixed;left:400px;top:0;width:300px;"
    "height:200px;display:block;background:#cfc'>fenêtre</a>"
    "<script>addEventListener('load', () => { document.title = 'Liens prêts'; });</script>"
    "</body>";

LoopbackServer& server() {
  static LoopbackServer s({
      {"/page.html", "<!doctype html><title>Page de test</title><p>bonjour</p>"},
      {"/links.html", kLinks},
      {"/cookie.html",
       "<!doctype html><title>cookie</title><script>document.cookie = 'qovi=1; path=/';"
       "document.title = 'set:' + document.cookie;</script>"},
      {"/read.html",
       "<!doctype html><title>read</title><script>document.title = 'read:' + document.cookie;"
       "</script>"},
  });
  return s;
}

bool ready(const std::string& chrome) {
  return browser().report(chrome, "document.readyState", 2s) == std::string("complete");
}

// Screen position of the centre of an element of an own page of window win.
Point element_centre(const std::string& page, const std::string& window, const std::string& sel) {
  auto box =
      browser().report(page, "(() => { const r = document.querySelector(" + js(sel) +
                                 ").getBoundingClientRect(); return Math.round(r.left + "
                                 "r.width / 2) + ',' + Math.round(r.top + r.height / 2); })()");
  Point origin = browser().client_origin(window);
  int64_t x = 0, y = 0;
  if (box) std::sscanf(box->c_str(), "%ld,%ld", &x, &y);
  return {origin.x + x, origin.y + y};
}

std::string at(Point p) {
  return std::to_string(p.x) + " " + std::to_string(p.y);
}

std::optional<SentEvent> title_of(const std::string& chrome, const std::string& prefix) {
  return browser().wait_event(chrome, "title-changed", [&](const json& p) {
    return p["title"].get<std::string>().starts_with(prefix);
  });
}

TEST(Chrome, TypedAddressLoadsInTheTabAndTheStripFollowsTheTitle) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return ready("chrome-0"); }));
  EXPECT_EQ(browser().report("chrome-0", "window.innerWidth"), "1100");
  const std::string url = server().url("/page.html");
  Point field = element_centre("chrome-0", "qwin-0", "#address");
  ASSERT_EQ(shell("xdotool mousemove --sync " + at(field) + " click 1 key ctrl+a"), 0);
  ASSERT_EQ(shell("xdotool type --delay 10 '" + url + "' && xdotool key Return"), 0);
  ASSERT_TRUE(browser().wait_event("chrome-0", "url-changed",
                                   [&](const json& p) { return p["url"] == url; }));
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
  Point tab_link{origin.x + 150, origin.y + 124 + 100};
  Point window_link{origin.x + 550, origin.y + 124 + 100};

  ASSERT_EQ(shell("xdotool mousemove --sync " + at(tab_link) + " click 1"), 0);
  EXPECT_TRUE(browser().wait_event("chrome-0", "open-tab", [&](const json& p) {
    return p["url"] == server().url("/page.html?tab");
  }));
  // The chrome opened that tab in front; bring the links back.
  browser().evaluate("chrome-0", "document.querySelector('.tab').click()");
  std::this_thread::sleep_for(1s);

  ASSERT_EQ(
      shell("xdotool mousemove --sync " + at(window_link) + " keydown shift click 1 keyup shift"),
      0);
  EXPECT_TRUE(browser().wait_event("chrome-0", "open-window", [&](const json& p) {
    return p["url"] == server().url("/page.html?win");
  }));
  // The chrome opens that window; close it so that later tests start from one window.
  BrowserHarness::wait_until([] { return browser().app().windows().exists("qwin-1"); }, 5s);
  browser().on_main([] {
    for (const auto& label : browser().app().windows().labels()) {
      if (label != "qwin-0") (void)browser().app().windows().close(label);
    }
    (void)browser().app().windows().focus("qwin-0");
  });
  std::this_thread::sleep_for(500ms);

  ASSERT_EQ(shell("xdotool mousemove --sync " + at(tab_link) + " keydown ctrl click 5 keyup ctrl"),
            0);
  auto zoom = browser().wait_event("chrome-0", "zoom-step", [](const json&) { return true; });
  ASSERT_TRUE(zoom);
  EXPECT_EQ(zoom->payload.dump(), R"({"dir":-1,"id":0})");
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
      if (label.starts_with("chrome-") && label != "chrome-0" && ready(label)) {
        second_chrome = label;
      }
    }
    return !second_chrome.empty();
  }));
  EXPECT_TRUE(BrowserHarness::wait_until([&] {
    return browser().report(second_chrome,
                            "document.querySelector('.tab.active .tab-label').textContent + ' ' "
                            "+ document.getElementById('address').value",
                            2s) == "Page de test " + url;
  }));
}

TEST(Chrome, SavedThemeRepaintsEveryBrowserWindow) {
  ASSERT_FALSE(second_chrome.empty());
  const std::string second = second_chrome;
  browser().evaluate("chrome-0",
                     "window.__QOVI_BRIDGE.invoke('save_theme', {data: "
                     "'{\"preset\":\"nuit\",\"accent\":\"#ABCDEF\"}'})");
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
  ASSERT_TRUE(title_of("chrome-0", "set:qovi=1"));
  auto before = browser().on_main([] { return browser().app().windows().labels(); });
  browser().evaluate("chrome-0", "document.getElementById('privatewin').click()");
  std::string window;
  ASSERT_TRUE(BrowserHarness::wait_until([&] {
    for (const auto& label : browser().on_main([] { return browser().app().windows().labels(); })) {
      if (std::find(before.begin(), before.end(), label) == before.end()) window = label;
    }
    return !window.empty();
  }));
  const std::string n = window.substr(5);
  const std::string chrome = "chrome-" + n;
  ASSERT_TRUE(BrowserHarness::wait_until([&] { return ready(chrome); }));
  EXPECT_EQ(browser().report(chrome,
                             "window.__QOVI_PRIVATE + ' ' + document.body.classList"
                             ".contains('private')"),
            "true true");
  navigate_tab(std::stoi(n), 0, server().url("/read.html"));
  auto read = title_of(chrome, "read:");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->payload["title"], "read:") << "the private tab sees no cookie of the others";
  shell("import -window root " + out_dir() + "/private-window.png");
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
