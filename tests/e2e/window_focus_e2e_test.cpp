// Two browser windows side by side, the user clicking into their tabs: the orange banner shows in
// the window the user works in, and navigate-to from the history window lands in the browser
// window used last, also after that one closed.
#include <thread>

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

LoopbackServer& server() {
  static LoopbackServer s(std::map<std::string, std::string>{
      {"/page.html", "<!doctype html><title>Page</title><body style='height:2000px'>texte</body>"},
  });
  return s;
}

// A click into the page of the window's tab, well below its chrome.
void click_into_tab(const std::string& window, int dx) {
  Point origin = browser().client_origin(window);
  ASSERT_EQ(shell("xdotool mousemove " + at({origin.x + dx, origin.y + 400}) + " click 1"), 0);
}

bool told_focused(const std::string& chrome) {
  auto sent = browser().events().sent();
  for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
    if (it->target == chrome && it->event == "window-focus") return it->payload["focused"] == true;
  }
  return false;
}

bool banner_shown(const std::string& chrome) {
  return browser().report(chrome,
                          "document.getElementById('attnbanner').classList.contains('shown')") ==
         std::string("true");
}

// How many url-changed events for url reached the chrome.
size_t arrivals(const std::string& chrome, const std::string& url) {
  size_t n = 0;
  for (const SentEvent& e : browser().events().sent()) {
    n += e.target == chrome && e.event == "url-changed" && e.payload["url"] == url;
  }
  return n;
}

// As the history window does: to every page, and each browser window decides.
void navigate_to(const std::string& url) {
  browser().events().emit_all("navigate-to", url);
}

TEST(WindowFocus, BannerAndNavigateToFollowTheWindowTheUserIsIn) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  browser().evaluate("chrome-0", "window.__QOVI_BRIDGE.invoke('open_window', {url: " +
                                     js(server().url("/page.html")) + ", private: false})");
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-1"); }));
  // Side by side: the left part of window 0 stays uncovered.
  browser().on_main([] {
    (void)browser().app().windows().set_position("qwin-0", {0, 0});
    (void)browser().app().windows().set_position("qwin-1", {560, 200});
  });
  std::this_thread::sleep_for(500ms);

  click_into_tab("qwin-0", 200);
  ASSERT_TRUE(BrowserHarness::wait_until([] { return told_focused("chrome-0"); }));
  EXPECT_EQ(browser().report("chrome-0", "document.hasFocus()"), "false") << "the tab has it";
  browser().events().emit_all(
      "attention-alert", {{"level", "orange"}, {"score", 38}, {"advice", "Faites une pause."}});
  EXPECT_TRUE(BrowserHarness::wait_until([] { return banner_shown("chrome-0"); }, 5s));
  EXPECT_FALSE(banner_shown("chrome-1"));
  shell("import -window root " + out_dir() + "/focus-banner.png");

  const std::string first = server().url("/page.html?first");
  navigate_to(first);
  EXPECT_TRUE(BrowserHarness::wait_until([&] { return arrivals("chrome-0", first) > 0; }));

  click_into_tab("qwin-1", 700);
  ASSERT_TRUE(BrowserHarness::wait_until([] { return told_focused("chrome-1"); }));
  // The page in that tab tries to make window 0 take the next request too.
  browser().evaluate("content-1-0", R"js(
    const forged = {focused: true, latest: true};
    try { window.__QOVI_BRIDGE.emitTo('chrome-0', 'window-focus', forged); } catch (e) {}
    try {
      window.webkit.messageHandlers.qovi.postMessage(JSON.stringify(
          {kind: 'emitTo', target: 'chrome-0', event: 'window-focus', payload: forged}));
    } catch (e) {})js");
  std::this_thread::sleep_for(300ms);
  const std::string second = server().url("/page.html?second");
  navigate_to(second);
  EXPECT_TRUE(BrowserHarness::wait_until([&] { return arrivals("chrome-1", second) > 0; }));

  // The window used last closes: the other one takes the next request.
  browser().on_main([] { (void)browser().app().windows().close("qwin-1"); });
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return !browser().on_main([] { return browser().app().windows().exists("qwin-1"); });
  }));
  const std::string third = server().url("/page.html?third");
  navigate_to(third);
  EXPECT_TRUE(BrowserHarness::wait_until([&] { return arrivals("chrome-0", third) > 0; }));

  EXPECT_EQ(arrivals("chrome-1", first) + arrivals("chrome-0", second), 0u)
      << "each request went to one window only";
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
