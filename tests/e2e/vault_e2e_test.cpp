// Save offers in the real browser: a login submitted on a loopback site is offered in the chrome
// and lands in gnome-keyring; a page that forges a report for another origin is offered nothing.
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "protection/passwords_file.h"
#include "protection/save_login.h"
#include "support/browser_harness.h"
#include "support/loopback_server.h"
#include "support/throwaway_keyring.h"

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

// Reports the fields' values in its title; its own script also forges a fill request.
const char* kFill =
    "<!doctype html><title>fill</title>"
    "<input id='u' name='login' style='position:fixed;left:0;top:0;width:300px;height:40px'>"
    "<input id='p' type='password' style='position:fixed;left:0;top:60px;width:300px;height:40px'>"
    "<script>const h = window.webkit && window.webkit.messageHandlers;"
    "const tried = [typeof (h && h.qoviIsolated)];"
    "if (location.hash === '#forge') {"
    "  document.title = '\u0001PWFILL\u0001i=' + encodeURIComponent(location.origin + '|ann');"
    "}"
    "setInterval(() => { document.title = 'v:' + tried + ':' + u.value + '|' + p.value; }, 200);"
    "</script>";

LoopbackServer& site() {
  static LoopbackServer s(
      std::map<std::string, std::string>{{"/login.html", kLogin}, {"/fill.html", kFill}});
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
  // The user presses the bar's own button.
  EXPECT_EQ(browser().report("chrome-0", "document.getElementById('pwprompt-save').click(), 'ok'"),
            "ok");
  const std::string id = origin_of(site()) + "|ann@loop.test";
  EXPECT_TRUE(BrowserHarness::wait_until([&] { return keyring_secret(id) == "sé same&1"; }));
  EXPECT_EQ(browser().report("chrome-0", "document.getElementById('toast').textContent"),
            "Identifiant enregistré dans Mots de passe");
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

std::optional<SentEvent> title_of(const std::string& prefix) {
  return browser().wait_event("chrome-0", "title-changed", [&](const json& p) {
    return p["title"].get<std::string>().starts_with(prefix);
  });
}

void click_in_tab(int x, int y) {
  Point origin = browser().client_origin("qwin-0");
  shell("xdotool mousemove " + std::to_string(origin.x + x) + " " +
        std::to_string(origin.y + 124 + y) + " click 1");
}

TEST(Vault, ForgedFillRequestsFillNothingAndAPickInTheChooserFills) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  const std::string origin = origin_of(site());
  ASSERT_TRUE(
      browser()
          .on_main([&] { return save_login(browser().app(), origin, "ann", "pw-é\"</script>"); })
          .ok());
  navigate_tab(0, 0, site().url("/fill.html#forge"));
  ASSERT_TRUE(title_of("v:undefined:|"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(title_of("v:undefined:|")) << "the page's own fill request filled nothing";

  navigate_tab(0, 0, site().url("/fill.html"));
  ASSERT_TRUE(title_of("v:undefined:|"));
  click_in_tab(50, 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The first test's login comes first: the arrow moves to this one.
  shell("xdotool key Down Return");
  EXPECT_TRUE(title_of("v:undefined:ann|pw-é\"</script>")) << "the pick filled both fields";
  shell("import -window root " + out_dir() + "/vault-fill.png");
  for (const SentEvent& e : browser().events().sent()) {
    if (e.event == "title-changed") std::fprintf(stderr, "T %s\n", e.payload.dump().c_str());
  }
}

TEST(Vault, APageOnAnotherPortIsNotOfferedTheSitesLogins) {
  LoopbackServer other(std::map<std::string, std::string>{{"/fill.html", kFill}});
  navigate_tab(0, 0, other.url("/fill.html"));
  ASSERT_TRUE(title_of("v:undefined:|"));
  click_in_tab(50, 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  shell("xdotool key Return");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  std::string last;
  for (const SentEvent& e : browser().events().sent()) {
    if (e.target == "chrome-0" && e.event == "title-changed") last = e.payload["title"];
  }
  EXPECT_EQ(last, "v:undefined:|") << "nothing was offered or filled";
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  if (!qovi::e2e::in_throwaway_keyring()) return 1;
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
