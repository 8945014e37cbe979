// Save offers and fills in the real browser: a login submitted on a loopback site is offered in
// the chrome and lands in gnome-keyring; a page that forges a report for another origin is
// offered nothing. A login picked in the chooser fills its page, or the next page of a two-page
// login; nothing a page forges picks or fills, and another port is another site.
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

// A frame of another site inside a page names the page's origin, by every carrier a
// frame has: the hidden save frame, its own title, and a navigation of its own to the save host.
TEST(Vault, AFrameOfAnotherSiteCannotOfferALoginForThePageAroundIt) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  LoopbackServer framer(std::map<std::string, std::string>{
      {"/frame.html",
       "<!doctype html><title>frame</title><script>"
       "const q = 'o=' + location.hash.slice(1) + '&u=framed&p=x';"
       "document.title = '\\u0001PWSAVE\\u0001' + q;"
       "const f = document.createElement('iframe');"
       "f.src = 'https://qovi-save.invalid/?' + q;"
       "document.documentElement.append(f);"
       "setTimeout(() => { location.href = 'https://qovi-save.invalid/?' + q; }, 100);"
       "</script>"}});
  LoopbackServer page(std::map<std::string, std::string>{
      {"/page.html", "<!doctype html><title>page</title><script>"
                         "const f = document.createElement('iframe');"
                         "f.src = " + json(framer.url("/frame.html")).dump() +
                         " + '#' + encodeURIComponent(location.origin);"
                         "document.documentElement.append(f);"
                         "setTimeout(() => { document.title = 'framed'; }, 1200);</script>"}});
  navigate_tab(0, 0, page.url("/page.html"));
  ASSERT_TRUE(browser().wait_event("chrome-0", "title-changed",
                                   [](const json& p) { return p["title"] == "framed"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(offered("framed"));
}

// A real form that sends the browser on at once: the next page of the site delivers the report.
TEST(Vault, ALoginSentOnAtOnceIsStillOffered) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  LoopbackServer s(std::map<std::string, std::string>{
      {"/form.html",
       "<!doctype html><title>form</title><form id='f' action='/done.html'>"
       "<input name='u' id='u'><input name='p' id='p' type='password'>"
       "<button id='b'>ok</button></form><script>"
       "window.onload = () => { u.value = 'bob'; p.value = 'pw'; b.click(); };</script>"},
      {"/done.html", "<!doctype html><title>done</title>"}});
  navigate_tab(0, 0, s.url("/form.html"));
  auto offer = browser().wait_event("chrome-0", "offer-save-password",
                                    [](const json& p) { return p["username"] == "bob"; });
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->payload["origin"], origin_of(s));
  (void)browser().report("chrome-0", "document.getElementById('pwprompt-no').click(), 'ok'");
}

std::optional<SentEvent> title_of(const std::string& prefix) {
  return browser().wait_event("chrome-0", "title-changed", [&](const json& p) {
    return p["title"].get<std::string>().starts_with(prefix);
  });
}

// The title the tab reported last.
std::string last_title() {
  std::string last;
  for (const SentEvent& e : browser().events().sent()) {
    if (e.target == "chrome-0" && e.event == "title-changed") last = e.payload["title"];
  }
  return last;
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
}

TEST(Vault, APageOnAnotherPortIsNotOfferedTheSitesLogins) {
  LoopbackServer other(std::map<std::string, std::string>{{"/fill.html", kFill}});
  navigate_tab(0, 0, other.url("/fill.html"));
  ASSERT_TRUE(title_of("v:undefined:|"));
  click_in_tab(50, 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  shell("xdotool key Return");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(last_title(), "v:undefined:|") << "nothing was offered or filled";
}

// A login on two pages, as many sites have it: the user name on the first, the password on the
// second. Each page reports its fields in its title after its port (one site per test), and
// each forges what it can: a fill request by the title channel and a pick posted to the
// isolated world's handler, for the login named after "#" or else its own site's "zoé". The
// first page reports whether the chooser is open; with "?forge", once the user has put the
// focus in its field, it presses keys on the chooser by script and sends itself on.
const char* kForge =
    "const h = window.webkit && window.webkit.messageHandlers;"
    "const tried = typeof (h && h.qoviIsolated);"
    "const victim = location.hash ? decodeURIComponent(location.hash.slice(1))"
    "  : location.origin + '|zoé';"
    "const forge = () => {"
    "  document.title = '\\u0001PWFILL\\u0001i=' + encodeURIComponent(victim);"
    "  try { h.qoviIsolated.postMessage(JSON.stringify({pick: victim, fill: true})); }"
    "  catch (_) {}"
    "};"
    "const report = (text) => setInterval(() => {"
    "  document.title = location.port + ' ' + text() + ' ' + tried; }, 200);";

std::map<std::string, std::string> two_page_login() {
  const std::string field = "style='position:fixed;left:0;top:0;width:300px;height:40px'";
  return {
      {"/step1.html",
       "<!doctype html><title>step1</title><form id='f' action='/step2.html'>"
       "<input id='u' name='login' " +
           field + "></form><script>" + kForge +
           "report(() => 's1:' + u.value + (document.querySelector('qovi-pw') ? ' chooser' : ''));"
           "if (location.search === '?forge') {"
           "  u.addEventListener('focus', () => {"
           "    setTimeout(() => {"
           "      for (const key of ['ArrowDown', 'Enter']) {"
           "        u.dispatchEvent(new KeyboardEvent('keydown', {key, bubbles: true}));"
           "      }"
           "      const chooser = document.querySelector('qovi-pw');"
           "      if (chooser) chooser.dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));"
           "      forge();"
           "    }, 600);"
           "    setTimeout(() => f.submit(), 1200);"
           "  }, {once: true});"
           "}</script>"},
      {"/step2.html", "<!doctype html><title>step2</title><input id='p' type='password' " + field +
                          "><script>" + kForge +
                          "forge(); report(() => 's2:' + p.value);</script>"},
  };
}

std::string port_of(const LoopbackServer& s) {
  std::string origin = origin_of(s);
  return origin.substr(origin.rfind(':') + 1);
}

void save(const LoopbackServer& s, const std::string& user, const std::string& password) {
  ASSERT_TRUE(
      browser()
          .on_main([&] { return save_login(browser().app(), origin_of(s), user, password); })
          .ok());
}

// The second page's poll for its password field runs every half second.
void wait_for_a_fill() {
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
}

TEST(Vault, APageCannotPickForTheUserOnTheFirstPageOfATwoPageLogin) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  LoopbackServer site(two_page_login());
  save(site, "zoé", "jamais");
  navigate_tab(0, 0, site.url("/step1.html?forge"));
  ASSERT_TRUE(title_of(port_of(site) + " s1: undefined"));
  click_in_tab(50, 20);
  ASSERT_TRUE(title_of(port_of(site) + " s1: chooser undefined"));
  ASSERT_TRUE(title_of(port_of(site) + " s2: undefined")) << "the page sent itself on";
  wait_for_a_fill();
  EXPECT_EQ(last_title(), port_of(site) + " s2: undefined")
      << "the page's keys picked nothing, so its second page got nothing";
}

TEST(Vault, APickOnTheFirstPageFillsTheSecondAndNothingOnAnotherPort) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  LoopbackServer site(two_page_login());
  const std::string secret = "s3cret\"'</script>é";
  save(site, "zoé", secret);
  navigate_tab(0, 0, site.url("/step1.html"));
  ASSERT_TRUE(title_of(port_of(site) + " s1: undefined"));
  click_in_tab(50, 20);
  ASSERT_TRUE(title_of(port_of(site) + " s1: chooser undefined"));
  shell("xdotool key Return");
  ASSERT_TRUE(title_of(port_of(site) + " s1:zoé undefined")) << "the pick wrote the user name";
  // Enter again sends the first page's form; the second page comes without a new pick.
  shell("xdotool key Return");
  EXPECT_TRUE(title_of(port_of(site) + " s2:" + secret + " undefined"));
  EXPECT_EQ(browser().error_output().find("s3cret"), std::string::npos) << "never logged";

  // The pick is still fresh, but another port is another site, even one that names the login.
  LoopbackServer other(two_page_login());
  navigate_tab(0, 0, other.url("/step2.html#" + origin_of(site) + "|zoé"));
  ASSERT_TRUE(title_of(port_of(other) + " s2: undefined"));
  wait_for_a_fill();
  EXPECT_EQ(last_title(), port_of(other) + " s2: undefined");
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  if (!qovi::e2e::in_throwaway_keyring()) return 1;
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
