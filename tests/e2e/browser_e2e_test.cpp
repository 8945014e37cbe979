// The real browser under Xvfb: windows, tabs, the bridge's checks and the tab hooks.
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/browser_harness.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

using nlohmann::json;

// The tests share one browser and send its tab 0 to pages of the loopback server, then wait for
// the events that the host sends to chrome-0. A remote page has no bridge, so it reports what it
// found by changing its title, and the title-changed event carries that back to the test. The
// first test waits until the chrome page is complete, which the later ones rely on, and the record
// of sent events is searched from its start, so the order of the steps counts.
BrowserHarness& browser() {
  return BrowserHarness::get();
}

// Kept for the whole run. The repair page is made to load twice: the first time it fills a cache
// and says ready, and the mark it leaves in sessionStorage, which outlives a reload in the same
// tab, makes the second load count the caches instead. That works as long as the repair leaves the
// mark in place.
LoopbackServer& server() {
  static LoopbackServer s({
      {"/page.html", "<!doctype html><title>Page de test</title><p>bonjour</p>"},
      {"/acl.html",
       "<!doctype html><title>acl</title><script>"
       "const h = window.webkit && window.webkit.messageHandlers;"
       "document.title = 'bridge:' + typeof window.__QOVI_BRIDGE + ',' + typeof (h && h.qovi);"
       "</script>"},
      {"/repair.html",
       "<!doctype html><title>repair</title><script>(async () => {"
       "if (!sessionStorage.getItem('set')) {"
       "  sessionStorage.setItem('set', '1');"
       "  await (await caches.open('c1')).put('/x', new Response('x'));"
       "  document.title = 'ready';"
       "} else {"
       "  document.title = 'after:' + (await caches.keys()).length;"
       "}})().catch(e => { document.title = 'failed:' + e; });</script>"},
      // The page tries to keep the detector from running; a frame of it sends the old sentinel.
      {"/autoplay.html",
       "<!doctype html><title>autoplay</title><script>window.__qoviImpact = true;</script>"
       "<video autoplay muted></video>"},
      {"/forged.html",
       "<!doctype html><title>forged</title>"
       "<iframe style='display:none' src='http://qovi-signal.invalid/?autoplay=1&infinite=0'>"
       "</iframe><script>setTimeout(() => { document.title = 'sent'; }, 1500);</script>"},
  });
  return s;
}

bool has_label(const std::vector<std::string>& labels, const std::string& label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

TEST(Browser, FirstWindowShowsTheChromeOverTabZero) {
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-0", "document.readyState", std::chrono::seconds(2)) ==
           std::string("complete");
  }));
  auto labels = browser().on_main([] { return browser().app().webviews().labels(); });
  EXPECT_TRUE(has_label(labels, "chrome-0"));
  EXPECT_TRUE(has_label(labels, "content-0-0"));
  EXPECT_EQ(browser().report("chrome-0", "window.__QOVI_WIN + ':' + window.innerHeight"), "0:124")
      << "the strip is 124 px high at scale 1";
  EXPECT_EQ(browser().report("chrome-0", "window.__QOVI_THEME.preset"), "violet");
  EXPECT_EQ(shell("import -window root " + out_dir() + "/first-window.png"), 0);
}

TEST(Browser, TabNavigatesToALoopbackPage) {
  const std::string url = server().url("/page.html");
  navigate_tab(0, 0, url);
  auto changed = browser().wait_event("chrome-0", "url-changed",
                                      [&](const json& p) { return p["url"] == url; });
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->payload["id"], 0);
  EXPECT_TRUE(browser().wait_event("chrome-0", "title-changed",
                                   [](const json& p) { return p["title"] == "Page de test"; }));
  // The event shows what the chrome was told; this asks the tab's own view, on the main thread,
  // whether it is at the same address.
  EXPECT_EQ(*browser().on_main([] { return browser().app().webviews().url("content-0-0"); }), url);
}

TEST(Browser, RemotePageHasNoWayToTheHost) {
  navigate_tab(0, 0, server().url("/acl.html"));
  // Both halves read undefined whether the handler object is missing or merely lacks qovi, since
  // typeof raises no error on a missing value.
  EXPECT_TRUE(browser().wait_event("chrome-0", "title-changed", [](const json& p) {
    return p["title"] == "bridge:undefined,undefined";
  }));
}

// This engine's service-worker process does not run under the test desktop, so only the cache
// half of the repair is seen here.
TEST(Browser, RepairEmptiesCacheStorageThenReloads) {
  navigate_tab(0, 0, server().url("/repair.html"));
  auto set_up = browser().wait_event("chrome-0", "title-changed", [](const json& p) {
    // A failure title ends the wait too, so an error in the page shows as a wrong title and not as
    // a time-out.
    return p["title"] == "ready" || p["title"].get<std::string>().starts_with("failed:");
  });
  ASSERT_TRUE(set_up);
  ASSERT_EQ(set_up->payload["title"], "ready");
  browser().evaluate("chrome-0", "window.__QOVI_BRIDGE.invoke('tab_repair', {win: 0, id: 0})");
  auto after = browser().wait_event("chrome-0", "title-changed", [](const json& p) {
    return p["title"].get<std::string>().starts_with("after:");
  });
  ASSERT_TRUE(after);
  // The figure is the number of caches left: 1 would mean that the page was reloaded with c1 still
  // there.
  EXPECT_EQ(after->payload["title"], "after:0");
}

// Looks back over the events sent so far without waiting, so an answer of false means something
// only once a signal has had time to come.
bool impact_signalled() {
  for (const SentEvent& e : browser().events().sent()) {
    if (e.event == "impact-signal") return true;
  }
  return false;
}

TEST(Browser, OnlyTheDetectorReportsImpactAndThePageCannotStopIt) {
  navigate_tab(0, 0, server().url("/forged.html"));
  ASSERT_TRUE(browser().wait_event("chrome-0", "title-changed",
                                   [](const json& p) { return p["title"] == "sent"; }));
  // The page says sent after 1.5 s, which leaves the frame's request time to take effect. This
  // check must precede the autoplay page, whose real signal would stay in the record.
  EXPECT_FALSE(impact_signalled()) << "a frame's sentinel is no report";

  navigate_tab(0, 0, server().url("/autoplay.html"));
  auto signal = browser().wait_event("chrome-0", "impact-signal", [](const json&) { return true; });
  ASSERT_TRUE(signal);
  // The text can be compared as a whole because the JSON library keeps the keys of an object
  // sorted: autoplay, id, infinite.
  EXPECT_EQ(signal->payload.dump(), R"({"autoplay":true,"id":0,"infinite":false})");
}

// The variable is set while the browser runs, in the same process, and an empty value is enough.
// It is removed before the first assertion can end the test, so later tests run without it.
TEST(Browser, DebugVariableWritesPageTimings) {
  ::setenv("QOVI_DEBUG", "", 1);
  navigate_tab(0, 0, server().url("/page.html?timed"));
  bool written = BrowserHarness::wait_until(
      [] { return browser().error_output().find("[QOVI perf] 127.0.0.1 ") != std::string::npos; });
  ::unsetenv("QOVI_DEBUG");
  ASSERT_TRUE(written) << browser().error_output();
  std::string text = browser().error_output();
  // The wait has already seen this mark, so find gives a valid start. The next step cuts at the
  // line's end, or keeps the rest if no newline has come yet.
  std::string line = text.substr(text.find("[QOVI perf]"));
  line = line.substr(0, line.find('\n'));
  EXPECT_NE(line.find("redir="), std::string::npos) << line;
  EXPECT_NE(line.find(" res="), std::string::npos) << line;
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
