// Save offers in the real browser: a login submitted on a loopback site is offered in the chrome
// and lands in gnome-keyring; a page that forges a report for another origin is offered nothing.
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "protection/passwords_file.h"
#include "support/browser_harness.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

using nlohmann::json;

BrowserHarness& browser() {
  return BrowserHarness::get();
}

const char* kLogin =
    "<!doctype html><title>login</title>"
    "<form id='f' onsubmit='event.preventDefault(); document.title = \"sent\"'>"
    "<input id='u'><input id='p' type='password'></form><script>"
    "window.onload = () => { u.value = 'ann@loop.test'; p.value = 'sé same&1';"
    "  f.requestSubmit(); };</script>";

LoopbackServer& site() {
  static LoopbackServer s(std::map<std::string, std::string>{{"/login.html", kLogin}});
  return s;
}

// Another port is another origin: it forges a report for the first site, by both carriers.
LoopbackServer& other_port() {
  static LoopbackServer s(std::map<std::string, std::string>{
      {"/forge.html",
       "<!doctype html><title>forge</title><script>"
       "const q = 'o=' + encodeURIComponent(" +
           json(site().url("")).dump() +
           ".replace(/\\/$/, '')) + '&u=mallory&p=x';"
           "document.title = '\\u0001PWSAVE\\u0001' + q;"
           "const f = document.createElement('iframe');"
           "f.src = 'https://qovi-save.invalid/?' + q;"
           "document.documentElement.append(f);"
           "setTimeout(() => { document.title = 'forged'; }, 300);"
           "</script>"}});
  return s;
}

std::string origin_of(const LoopbackServer& s) {
  std::string url = s.url("/");
  return url.substr(0, url.size() - 1);
}

std::string keyring_secret(const std::string& account) {
  std::string command = "secret-tool lookup service fr.qovi.browser account '" + account + "'";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

bool offered(const std::string& username) {
  for (const SentEvent& e : browser().events().sent()) {
    if (e.event == "offer-save-password" && e.payload.value("username", "") == username)
      return true;
  }
  return false;
}

TEST(Vault, ASubmittedLoginIsOfferedAndConfirmingStoresItInTheKeyring) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  navigate_tab(0, 0, site().url("/login.html"));
  auto offer = browser().wait_event("chrome-0", "offer-save-password",
                                    [](const json& p) { return p["username"] == "ann@loop.test"; });
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->payload.dump(),
            json({{"origin", origin_of(site())}, {"username", "ann@loop.test"}}).dump())
      << "the origin and the user name, never the password";
  EXPECT_EQ(browser().report("chrome-0", "document.getElementById('pwprompt-txt').textContent"),
            "Enregistrer le mot de passe pour ann@loop.test ?");
  EXPECT_EQ(
      browser().report("chrome-0", "window.__QOVI_BRIDGE.invoke('pw_confirm_save').then(String)"),
      "true");
  const std::string id = origin_of(site()) + "|ann@loop.test";
  EXPECT_EQ(keyring_secret(id), "sé same&1");
  auto index = browser().on_main([] { return read_passwords(browser().app()); });
  EXPECT_EQ(
      index.dump(),
      json::array({{{"id", id}, {"origin", origin_of(site())}, {"username", "ann@loop.test"}}})
          .dump());
  EXPECT_EQ(browser().error_output().find("sé same"), std::string::npos) << "never logged";
}

TEST(Vault, APageOnAnotherPortCannotOfferALoginForTheSite) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  navigate_tab(0, 0, other_port().url("/forge.html"));
  ASSERT_TRUE(browser().wait_event("chrome-0", "title-changed",
                                   [](const json& p) { return p["title"] == "forged"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(offered("mallory"));
  EXPECT_EQ(
      browser().report("chrome-0", "window.__QOVI_BRIDGE.invoke('pw_confirm_save').then(String)"),
      "false");
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
