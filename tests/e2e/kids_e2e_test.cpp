// Kids mode in the real browser: real host names reach a loopback server that serves as the
// engine's HTTP proxy. A search results address is replaced once with the strict filter, a
// listed adult host is refused with a toast, coarse words are masked, and switching off needs the
// PIN kept in the session's gnome-keyring.
#include <stdlib.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/browser_harness.h"
#include "support/loopback_server.h"
#include "support/throwaway_keyring.h"

namespace qovi::e2e {
namespace {

using nlohmann::json;

BrowserHarness& browser() {
  return BrowserHarness::get();
}

constexpr const char* kSearch = "http://www.google.com/search?q=chat+noir";
constexpr const char* kSafe = "http://www.google.com/search?q=chat+noir&safe=active";

// As a proxy, the server receives absolute addresses as request targets.
LoopbackServer& proxy() {
  static LoopbackServer s({
      {"http://www.google.com/search", "<!doctype html><title>Résultats</title><p>chat noir</p>"},
      {"http://pornhub.com/", "<!doctype html><title>never</title>"},
      // It tries to keep the word filter from running, and reports its own text.
      {"http://coarse.test/",
       "<!doctype html><title>coarse</title><p id='t'>quelle merde</p><script>"
       "window.__qoviKidTxt = true;"
       "setInterval(() => { document.title = 'txt:' + t.textContent; }, 200);</script>"},
  });
  return s;
}

size_t requests_for(const std::string& prefix) {
  size_t n = 0;
  for (const auto& r : proxy().requests()) n += r.target.rfind(prefix, 0) == 0;
  return n;
}

std::string invoke(const std::string& name, const std::string& args) {
  return browser()
      .report("chrome-0", "window.__QOVI_BRIDGE.invoke(" + js(name) + ", " + args +
                              ").then((v) => JSON.stringify(v), (e) => 'ERR:' + e)")
      .value_or("<no answer>");
}

void navigate_tab(const std::string& url) {
  Status s =
      browser().on_main([&] { return browser().app().webviews().navigate("content-0-0", url); });
  ASSERT_TRUE(s.ok()) << s.error();
}

TEST(KidsE2e, OnSearchesAreFilteredAdultHostsRefusedAndOffNeedsThePin) {
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-0", "document.readyState", std::chrono::seconds(2)) ==
           "complete";
  }));
  // The session's keyring outlives this program: no PIN left by an earlier run.
  ASSERT_TRUE(browser().app().credentials().remove("kidfilter-pin").ok());
  ASSERT_EQ(invoke("kid_enable", "{pin: null}"),
            "ERR:Un code PIN d'au moins 4 caractères est requis.");
  ASSERT_EQ(invoke("kid_enable", "{pin: ' 2468 '}"), "null");
  auto stored = browser().app().credentials().read("kidfilter-pin");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored->value_or("<none>"), "2468") << "kept in the keyring, trimmed";

  navigate_tab(kSearch);
  ASSERT_TRUE(BrowserHarness::wait_until([] { return requests_for(kSafe) > 0; }))
      << "the results address was not replaced";
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(requests_for(kSearch), 2U) << "replaced once, then left alone";
  EXPECT_EQ(requests_for(kSafe), 1U);

  navigate_tab("http://www.pornhub.com/");
  auto blocked = browser().wait_event("chrome-0", "kid-blocked", [](const json& p) {
    return p.value("host", "") == "www.pornhub.com";
  });
  ASSERT_TRUE(blocked);
  EXPECT_EQ(blocked->payload["category"], "contenu adulte");
  EXPECT_EQ(requests_for("http://pornhub.com"), 0U);
  EXPECT_EQ(requests_for("http://www.pornhub.com"), 0U);
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-0", "document.getElementById('toast').textContent") ==
           "Filtre enfants : « www.pornhub.com » bloqué (contenu adulte)";
  }));

  navigate_tab("http://coarse.test/");
  EXPECT_TRUE(browser().wait_event("chrome-0", "title-changed", [](const json& p) {
    return p["title"] == "txt:quelle m****";
  })) << "the page's own flag stopped the word filter";

  EXPECT_EQ(invoke("kid_disable", "{pin: '1357'}"), "ERR:Code PIN incorrect.");
  EXPECT_EQ(invoke("kid_status", "undefined"), R"({"enabled":true,"hasPin":true})");
  EXPECT_EQ(invoke("kid_disable", "{pin: '2468'}"), "null");
  EXPECT_EQ(invoke("kid_status", "undefined"), R"({"enabled":false,"hasPin":true})");
  EXPECT_EQ(
      browser().report("chrome-0", "document.getElementById('kidfilter').classList.contains('on')"),
      "false");
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  if (!qovi::e2e::in_throwaway_keyring()) return 1;
  // The engine (through GIO's proxy resolver) and the list client both take the proxy from here.
  const std::string address = qovi::e2e::proxy().url("");
  setenv("http_proxy", address.c_str(), 1);
  setenv("https_proxy", address.c_str(), 1);
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
