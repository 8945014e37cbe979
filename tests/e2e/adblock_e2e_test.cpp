// The real browser under Xvfb with a small filter list: the web processes cancel the requests it
// blocks before they reach the loopback server, and follow the switch.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "support/browser_harness.h"
#include "support/filter_list_profile.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

using nlohmann::json;

// The tests drive one shared browser, whose filter list is in place before it starts, and judge
// blocking by the requests that the loopback server has logged. A load is followed through the
// title-changed events sent to chrome-0, because the page sets its last title when its fetch of
// data.json has ended and the hiding style is in. The server's log and tab 0 carry over from test
// to test, so the counts asserted later depend on the loads made earlier, in the order in which
// the tests stand.
BrowserHarness& browser() {
  return BrowserHarness::get();
}

// Sub-resources of every kind under /ads/ (blocked by the list) and a clean image; the title
// tells when the page has seen its fetch end and the hiding style arrive.
constexpr const char* kPage =
    "<!doctype html><title>Pub</title>"
    "<img src='/ads/banner.png'><img src='/ok.png'><script src='/ads/track.js'></script>"
    "<iframe src='/ads/frame.html'></iframe>"
    "<div class='ad-banner' id='hidden'>pub</div>"
    "<script>"
    "fetch('/ads/sneaky', {headers: {Accept: 'text/html'}}).catch(() => {});"
    "fetch('/ads/data.json').catch(() => {}).finally(() => {"
    "  const wait = () => document.getElementById('qovi-cosmetic')"
    "    ? (document.title = 'fini ' + getComputedStyle(document.getElementById('hidden')).display)"
    "    : setTimeout(wait, 50);"
    "  wait();"
    "});"
    "</script>";

LoopbackServer& server() {
  static LoopbackServer s({{"/page.html", kPage}, {"/ok.png", ""}, {"/ads/frame.html", "cadre"}});
  return s;
}

bool reached(const std::string& target) {
  return server().request_for(target).has_value();
}

// Tells repeated requests apart, which reached cannot: the figure before and after a load shows
// whether that load sent the request again.
std::size_t count_of(const std::string& target) {
  std::size_t n = 0;
  for (const auto& r : server().requests()) n += r.target == target ? 1 : 0;
  return n;
}

// The id keeps another tab's title from ending the wait. ASSERT_TRUE returns from this helper
// alone, so after a time-out the calling test goes on with the failure recorded.
void wait_title(int id, const std::string& title) {
  ASSERT_TRUE(browser().wait_event("chrome-0", "title-changed", [&](const json& p) {
    return p["id"] == id && p["title"] == title;
  })) << title;
}

class Adblock : public ::testing::Test {
 protected:
  // The bridge calls below are scripts run in chrome-0, so its document must be complete before
  // the first test.
  static void SetUpTestSuite() {
    ASSERT_TRUE(BrowserHarness::wait_until([] {
      return browser().report("chrome-0", "document.readyState", std::chrono::seconds(2)) ==
             std::string("complete");
    }));
  }
};

TEST_F(Adblock, BlockedRequestsNeverReachTheServerAndTheFrameLoads) {
  navigate_tab(0, 0, server().url("/page.html"));
  // By this title the fetch of data.json has settled, so its absence from the log means it was
  // stopped and not merely late.
  wait_title(0, "fini none");
  EXPECT_TRUE(reached("/ok.png"));
  EXPECT_TRUE(reached("/ads/frame.html")) << "frames are never blocked";
  // A page's own Accept header does not pass a fetch off as a frame.
  for (const char* blocked :
       {"/ads/banner.png", "/ads/track.js", "/ads/data.json", "/ads/sneaky"}) {
    EXPECT_FALSE(reached(blocked)) << blocked;
  }
}

TEST_F(Adblock, TheSwitchActsInARunningWebProcess) {
  ASSERT_EQ(browser().report("chrome-0",
                             "window.__QOVI_BRIDGE.invoke('adblock_set', {enabled: false})"
                             ".then(() => 'ok')"),
            "ok");
  browser().evaluate("chrome-0", "window.__QOVI_BRIDGE.invoke('tab_reload', {win: 0, id: 0})");
  // The parser runs the inline script after track.js has loaded or failed, so data.json in the log
  // means that track.js was asked for before it.
  ASSERT_TRUE(BrowserHarness::wait_until([] { return reached("/ads/data.json"); }));
  EXPECT_TRUE(reached("/ads/banner.png"));
  EXPECT_TRUE(reached("/ads/track.js"));
  ASSERT_EQ(browser().report("chrome-0",
                             "window.__QOVI_BRIDGE.invoke('adblock_set', {enabled: true})"
                             ".then(() => 'ok')"),
            "ok");
  // Taken after the switch is on again, so the load made with the switch off is already in the
  // figure.
  std::size_t before = count_of("/ads/banner.png");
  browser().evaluate("chrome-0", "window.__QOVI_BRIDGE.invoke('tab_reload', {win: 0, id: 0})");
  // The third request for ok.png marks this load: one came from the test above and one from the
  // reload with the switch off. Run without the test above, the count would fall short.
  ASSERT_TRUE(BrowserHarness::wait_until([] { return count_of("/ok.png") >= 3; }));
  wait_title(0, "fini none");
  EXPECT_EQ(count_of("/ads/banner.png"), before);
}

TEST_F(Adblock, ASecondTabOnAnotherSiteBlocksToo) {
  std::size_t before = count_of("/ads/banner.png");
  std::string url = server().url("/page.html");
  // The same server under another host name, which makes it another site; 9 is the length of
  // 127.0.0.1. An address without that text would make replace throw.
  url.replace(url.find("127.0.0.1"), 9, "localhost");
  browser().evaluate("chrome-0", "window.__QOVI_BRIDGE.invoke('tab_create', {win: 0, id: 1, url: " +
                                     js(url) + "})");
  wait_title(1, "fini none");
  EXPECT_EQ(count_of("/ads/banner.png"), before);
  EXPECT_EQ(count_of("/ads/track.js"), 1u) << "only the load with the switch off";
}

TEST_F(Adblock, ATabCreatedWithAReferrerCarriesItFirst) {
  browser().evaluate("chrome-0", "window.__QOVI_BRIDGE.invoke('tab_create', {win: 0, id: 2, url: " +
                                     js(server().url("/page.html?from")) +
                                     ", referer: 'http://127.0.0.1/origine.html'})");
  wait_title(2, "fini none");
  // The query gives this load a target of its own in the log, so the lookup cannot find an earlier
  // load of /page.html.
  auto first = server().request_for("/page.html?from");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->headers["referer"], "http://127.0.0.1/origine.html");
}

TEST_F(Adblock, ImageCachedBesideTheLists) {
  std::filesystem::path folder =
      std::filesystem::path(getenv("XDG_DATA_HOME")) / "fr.qovi.browser" / "adblock";
  auto image = read_text_file(folder / "engine.img");
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->starts_with("qovi-filter-image "));
}

}  // namespace
}  // namespace qovi::e2e

// Its own data folder with the test list in place before the browser starts.
int main(int argc, char** argv) {
  // The pattern matches addresses that hold /ads/. The text has no hiding rule, so the style that
  // hides the ad-banner block does not come from it.
  return qovi::e2e::run_with_filter_list(argc, argv, "! Test list\n/ads/*\n");
}
