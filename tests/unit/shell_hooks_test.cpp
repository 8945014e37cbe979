// The tab hooks: the title channel, the isolated world's messages, load reports and the injection
// order.
#include <gtest/gtest.h>

#include <regex>

#include "host_fixture.h"
#include "shell/tab_hooks.h"
#include "shell/title_channel.h"

namespace qovi {
namespace {

using nlohmann::json;
using platform::LoadEvent;
using testing::HostFixture;
namespace tm = title_message;

// Follows what a page can send to the host and what the host sends back. Titles are first read
// alone, as plain titles or tagged messages, including the cleaning of text meant for a terminal.
// Then the hooks of a real tab on a fake back end are called by hand, with recording services in
// place of the real ones, and the events to the chrome, the recorded calls and the injected
// scripts are compared. The hooks share the tab's last address, so the order of load starts and
// navigations matters.
const std::string kSoh = "\x01";

// Wraps the tag in U+0001 on both sides, the form the channel's messages have before the engine
// alters the title.
std::string channel(const std::string& tag, const std::string& payload) {
  return kSoh + tag + kSoh + payload;
}

// ---- the title channel, as a pure reading

TEST(TitleChannel, TagsAndPayloads) {
  // The expected message is a variant, so a row fixes both which kind is read and the values
  // inside it.
  struct Case {
    const char* what;
    std::string title;
    TitleMessage expected;
  };
  // A tag counts near the start of the title: at index 2 it is read as a message, at index 7 the
  // text is an ordinary title. Zoom values that are not a whole number, or that overflow, become
  // 0, the same as a reset. When two tags are present, the save tag wins and the zoom is not
  // carried out.
  const Case cases[] = {
      {"a login report is not believed, nor shown",
       channel("PWSAVE", "o=https%3A%2F%2Fa.test&u=ann&p=x"), tm::Ignored{}},
      {"site", channel("PWSITE", "n=Le+Monde&i=https%3A%2F%2Fa.test%2Ff.ico"),
       tm::Site{"Le Monde", "https://a.test/f.ico"}},
      {"fill takes the first i", channel("PWFILL", "i=a%7Cb&i=c"), tm::Fill{"a|b"}},
      {"fill without i=", channel("PWFILL", "x=1"), tm::Ignored{}},
      {"zoom -1", channel("PWZOOM", "-1"), tm::Zoom{-1}},
      {"zoom letters only", channel("PWZOOM", "abc"), tm::Zoom{0}},
      {"zoom plus two", channel("PWZOOM", "+2"), tm::Zoom{2}},
      {"zoom reset", channel("PWZOOM", "0"), tm::Zoom{0}},
      {"zoom with a sign inside", channel("PWZOOM", "1-"), tm::Zoom{0}},
      {"zoom overflow", channel("PWZOOM", "99999999999"), tm::Zoom{0}},
      {"tag at index 2 counts", "abPWFILL word", tm::Ignored{}},
      {"tag at index 7 does not", "abcdefgPWZOOM 1", tm::Title{}},
      {"engine shows U+0001 as a space", " PWZOOM 1", tm::Zoom{1}},
      {"plain title", "Accueil — Le site", tm::Title{}},
      {"save is tried before zoom", "PWSAVE PWZOOM 1", tm::Ignored{}},
  };
  for (const Case& c : cases) {
    TitleMessage got = read_title_channel(c.title);
    // This has to be an ASSERT: the std::get calls below throw when the expected variant holds
    // another kind.
    ASSERT_EQ(got.index(), c.expected.index()) << c.what;
    if (auto* site = std::get_if<tm::Site>(&got)) {
      EXPECT_EQ(site->name, std::get<tm::Site>(c.expected).name) << c.what;
      EXPECT_EQ(site->icon, std::get<tm::Site>(c.expected).icon) << c.what;
    } else if (auto* f = std::get_if<tm::Fill>(&got)) {
      EXPECT_EQ(f->id, std::get<tm::Fill>(c.expected).id) << c.what;
    } else if (auto* z = std::get_if<tm::Zoom>(&got)) {
      EXPECT_EQ(z->dir, std::get<tm::Zoom>(c.expected).dir) << c.what;
    }
  }
}

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kFffd = "\xef\xbf\xbd";

// The payload goes to a terminal: no control a page sends may get there, as text or as a byte.
TEST(TitleChannel, PerfPayloadKeepsNoControls) {
  const std::string r = kFffd;
  struct Case {
    const char* what;
    std::string payload;
    std::string expected;
  };
  // A valid but forbidden character gives one replacement, while in malformed text each bad byte
  // gives its own: C2 9B becomes one mark, the overlong C0 9B two and E0 82 9B three. Bytes 80 to
  // 9F are harmless inside a proper character, as in the dash E2 80 94, so a filter by single
  // bytes would damage ordinary text. Controls and replacement marks at the end are trimmed off,
  // but the leading space stays.
  const Case cases[] = {
      {"ends trimmed", " redir=0 dns=1\x7f" + r, " redir=0 dns=1"},
      {"ESC and BEL inside", " x\x1b]0;y\x07z\tz", " x" + r + "]0;y" + r + "z" + r + "z"},
      {"C1 CSI as UTF-8", " x\xc2\x9b[31m", " x" + r + "[31m"},
      {"next line U+0085", " x\xc2\x85y", " x" + r + "y"},
      {"a lone CSI byte", " x\x9b[31m", " x" + r + "[31m"},
      {"ESC in an overlong form", " x\xc0\x9by", " x" + r + r + "y"},
      {"C1 in an overlong form", " x\xe0\x82\x9by", " x" + r + r + r + "y"},
      {"a surrogate", " x\xed\xa0\x80y", " x" + r + r + r + "y"},
      {"text with bytes 80..9F kept", " d\xc3\xa9j\xc3\xa0 \xe2\x80\x94 \xe2\x82\xac \xc4\x80",
       " d\xc3\xa9j\xc3\xa0 \xe2\x80\x94 \xe2\x82\xac \xc4\x80"},
      {"four-byte text kept", " \xf0\x9f\x98\x80 x", " \xf0\x9f\x98\x80 x"},
  };
  for (const Case& c : cases) {
    auto got = read_title_channel(channel("PWPERF", c.payload));
    ASSERT_TRUE(std::holds_alternative<tm::Perf>(got)) << c.what;
    EXPECT_EQ(std::get<tm::Perf>(got).payload, c.expected) << c.what;
  }
}

// ---- the hooks of a real tab on the fake back end, with recording services

struct Recorder {
  // One list for several services, so that a comparison also shows the order of the calls and any
  // call too many.
  std::vector<std::string> calls;
  bool adblock = true;
  bool kids = true;
};

HookServices recording_services(const std::shared_ptr<Recorder>& r) {
  HookServices s;
  // The closures share the recorder and read its switches when called, so a test can flip adblock
  // or kids after the hooks have been made.
  s.adblock_on = [r] { return r->adblock; };
  s.kids_on = [r] { return r->kids; };
  s.is_ad_host = [](const std::string& host) { return host == "ads.test"; };
  // Returns the category as the reason to refuse. The kids switch is part of this answer, so
  // turning it off allows the host too.
  s.kid_check_host = [r](const std::string& host) -> std::optional<std::string> {
    if (r->kids && host == "casino.test") return "jeux d'argent";
    return std::nullopt;
  };
  s.kid_start_actions = [r](const std::string& tab, const std::string& url) {
    r->calls.push_back("start " + tab + " " + url);
  };
  s.cosmetic_filter_script = [] { return "cosmetic"; };
  s.kid_text_filter_script = [] { return "kidtext"; };
  // Any address containing the word search counts as a results page here, which is why the
  // injection test loads search.test.
  s.safe_search_param =
      [](const std::string& url) -> std::optional<std::pair<std::string, std::string>> {
    if (url.find("search") == std::string::npos) return std::nullopt;
    return std::pair<std::string, std::string>{"safe", "active"};
  };
  s.safe_search_keeper_script = [](const std::string& p, const std::string& v) {
    return "keeper " + p + " " + v;
  };
  s.impact_detector_script = [] { return "impact"; };
  s.site_meta_script = [] { return "sitemeta"; };
  s.inject_pw_suggest = [r](const std::string& tab, const std::string&) {
    r->calls.push_back("suggest " + tab);
  };
  s.inject_pw_fill = [r](const std::string& tab, const std::string& id) {
    r->calls.push_back("fill " + tab + " " + id);
  };
  s.vault_message = [r](const std::string& tab, const std::string& message) {
    r->calls.push_back("vault " + tab + " " + message);
  };
  s.offer_save_password = [r](const std::string& tab, const std::string& chrome,
                              const std::string& o, const std::string& u, const std::string& p) {
    r->calls.push_back("offer " + tab + " " + chrome + " " + o + " " + u + " " + p);
  };
  s.record_site_meta = [r](const std::string& host, const std::string& n, const std::string& i) {
    r->calls.push_back("site " + host + " " + n + " " + i);
  };
  return s;
}

class Hooks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Put in place before the host starts, so the first tab, opened by the start, already has the
    // recording services.
    host.app.state().manage("HookServices",
                            std::make_shared<HookServices>(recording_services(recorder)));
    host.start();
    // Takes the hooks the host itself gave the first tab, so the tests go through the real wiring
    // and call them as the engine would.
    hooks = host.fake.webviews.find("content-0-0")->options.hooks;
    host.fake.events.clear();  // what the window's opening sent is not the hooks' doing
  }
  std::vector<platform::fake::EmittedEvent> sent() { return host.fake.events.to("chrome-0"); }

  HostFixture host;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  platform::TabHooks hooks;
};

// Any frame can load an address, and the hook cannot tell which did: a report by navigation is
// no report, and the navigation goes on (the reserved host never resolves).
TEST_F(Hooks, NavigationsToReservedReportHostsReportNothing) {
  EXPECT_TRUE(hooks.navigation("https://qovi-signal.invalid/?autoplay=1&infinite=0"));
  EXPECT_TRUE(hooks.navigation("https://qovi-save.invalid/?o=https%3A%2F%2Fa.test&u=ann&p=pw"));
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(Hooks, IsolatedMessagesGoToTheOfferTheChromeOrTheVault) {
  struct Case {
    const char* message;
    const char* expected;  // the recorded call or the chrome's event, or "" for none
  };
  // Types are strict. A username that is not text becomes empty, hence the two spaces in the
  // second row, and the password is still offered. For impact, 1 and "true" are not booleans and
  // count as false. A save or impact that is not an object does nothing, and a pick is passed on
  // as the text received.
  const Case cases[] = {
      {R"({"save":{"o":"https://a.test","u":"ann","p":"pw"}})",
       "offer content-0-0 chrome-0 https://a.test ann pw"},
      {R"({"save":{"o":"https://a.test","u":7,"p":"pw"}})",
       "offer content-0-0 chrome-0 https://a.test  pw"},
      {R"({"save":"o=https://a.test&u=ann&p=pw"})", ""},
      {R"({"pick":"https://a.test|ann","fill":true})",
       R"(vault content-0-0 {"pick":"https://a.test|ann","fill":true})"},
      {R"({"impact":{"autoplay":true,"infinite":false}})",
       R"(impact-signal {"autoplay":true,"id":0,"infinite":false})"},
      {R"({"impact":{"autoplay":1,"infinite":"true"}})",
       R"(impact-signal {"autoplay":false,"id":0,"infinite":false})"},
      {R"({"impact":true})", ""},
      {"[1]", ""},
      {"not json", ""},
  };
  for (const Case& c : cases) {
    // Both lists are emptied for each row, since the comparison below takes in all that was
    // recorded and sent.
    recorder->calls.clear();
    host.fake.events.clear();
    hooks.isolated_message(c.message);
    // Calls and events go into one list, so a message that reached two receivers would fail even
    // if one of them was the right one.
    std::vector<std::string> got = recorder->calls;
    for (const auto& e : sent()) got.push_back(e.event + " " + e.payload.dump());
    std::vector<std::string> expected;
    if (*c.expected) expected.emplace_back(c.expected);
    EXPECT_EQ(got, expected) << c.message;
  }
}

TEST_F(Hooks, KidsRefusalThenAdHostThenAllow) {
  // A refusal by the kids filter tells the chrome the category and host, so that it can explain
  // the block. An ad host is refused in silence.
  EXPECT_FALSE(hooks.navigation("https://casino.test/"));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].payload.dump(),
            R"({"category":"jeux d'argent","host":"casino.test","id":0})");
  EXPECT_FALSE(hooks.navigation("https://ads.test/x")) << "ad host, switch on";
  EXPECT_EQ(sent().size(), 1u) << "no event for an ad host";
  // The same address passes at once, without new hooks: the switch is read at each navigation.
  recorder->adblock = false;
  EXPECT_TRUE(hooks.navigation("https://ads.test/x"));
  EXPECT_TRUE(hooks.navigation("about:blank"));
}

TEST_F(Hooks, OnlyAFragmentChangeIsReportedByTheNavigationHook) {
  // The load start stores the address that later navigations are compared with.
  hooks.page_load(LoadEvent::Started, "https://a.test/p?q=1");
  host.fake.events.clear();
  // Nothing but the fragment differs from the stored address. The engine starts no load for such a
  // change, so this hook is the one place to report it. It also stores the new address, which the
  // third navigation relies on.
  EXPECT_TRUE(hooks.navigation("https://a.test/p?q=1#top"));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].payload.dump(), R"({"id":0,"url":"https://a.test/p?q=1#top"})");
  // Still allowed, but not reported here: another query or scheme means a real load, whose start
  // reports the address.
  EXPECT_TRUE(hooks.navigation("https://a.test/p?q=2#top")) << "another query";
  EXPECT_TRUE(hooks.navigation("https://a.test/p?q=1#top")) << "same as stored";
  EXPECT_TRUE(hooks.navigation("http://a.test/p?q=1#x")) << "another origin";
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(Hooks, LoadStartReportsAndRunsKidsActionsButNotForBlank) {
  hooks.page_load(LoadEvent::Started, "about:blank");
  EXPECT_TRUE(sent().empty());
  hooks.page_load(LoadEvent::Started, "https://a.test/");
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].event, "url-changed");
  // The list holds one entry, so the blank load before it ran no kids action either.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start content-0-0 https://a.test/"}));
}

TEST_F(Hooks, InjectionOrderWithEveryStepActive) {
  // An empty value is enough: the variable's presence turns the timing script on.
  host.fake.os.environment["QOVI_DEBUG"] = "";
  hooks.page_load(LoadEvent::Finished, "https://search.test/?q=x");
  const auto& view = *host.fake.webviews.find("content-0-0");
  const auto& scripts = view.scripts;
  // Four scripts run in the page's own world. The text filter and the impact detector must be in
  // the isolated list instead, out of reach of the page's scripts.
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_EQ(scripts[0], "cosmetic");
  EXPECT_EQ(scripts[1], R"(keeper "safe" "active")");
  EXPECT_NE(scripts[2].find("PWPERF"), std::string::npos) << "the timing script";
  EXPECT_EQ(scripts[3], "sitemeta");
  EXPECT_EQ(view.isolated_scripts, (std::vector<std::string>{"kidtext", "impact"}));
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"suggest content-0-0"}));
}

TEST_F(Hooks, InjectionSkipsWhatIsOff) {
  recorder->adblock = false;
  recorder->kids = false;
  // A blank address is no results page and QOVI_DEBUG is not set, so with both switches off the
  // site script and the impact detector remain.
  hooks.page_load(LoadEvent::Finished, "about:blank");
  EXPECT_EQ(host.fake.webviews.find("content-0-0")->scripts,
            (std::vector<std::string>{"sitemeta"}));
  EXPECT_EQ(host.fake.webviews.find("content-0-0")->isolated_scripts,
            (std::vector<std::string>{"impact"}));
}

TEST_F(Hooks, PrivateTabsLearnNoSiteNames) {
  host.invoke("chrome-0", "open_window", {{"url", "https://a.test/"}, {"private", true}});
  // The second window's first tab has its own label, content-1-0, and its own hooks.
  auto private_hooks = host.fake.webviews.find("content-1-0")->options.hooks;
  // With both switches off, an ordinary tab would still get the site script, as the test above
  // shows. An empty list therefore means that the private tab left that one out.
  recorder->adblock = recorder->kids = false;
  private_hooks.page_load(LoadEvent::Finished, "https://a.test/");
  EXPECT_TRUE(host.fake.webviews.find("content-1-0")->scripts.empty());
}

TEST_F(Hooks, TitlesAndChannelMessages) {
  hooks.title("Accueil");
  hooks.title(channel("PWZOOM", "-1"));
  hooks.title(channel("PWFILL", "i=o%7Cu"));
  hooks.title(channel("PWSITE", "n=Site&i=ico"));
  // Four titles give two events: the fill and site messages go to services and must not appear as
  // titles in the chrome.
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[0].payload.dump(), R"({"id":0,"title":"Accueil"})");
  EXPECT_EQ(sent()[1].event, "zoom-step");
  EXPECT_EQ(sent()[1].payload.dump(), R"({"dir":-1,"id":0})");
  // The host recorded with the site name comes from the tab's current address, not from the
  // message, so a page cannot name another site.
  EXPECT_EQ(recorder->calls,
            (std::vector<std::string>{"fill content-0-0 o|u", "site duckduckgo.com Site ico"}));
}

// The secret the host wrote into the tab's context script.
std::string gate_secret_of(const std::string& init_script) {
  std::smatch m;
  // Exactly 32 lower-case hex digits in this exact declaration. If the script's wording changes,
  // the function returns an empty string and the caller's ASSERT stops the test.
  static const std::regex secret("const GATE_SECRET = '([0-9a-f]{32})';");
  return std::regex_search(init_script, m, secret) ? m[1].str() : std::string();
}

TEST_F(Hooks, OnlyGatedOrUserPressedRequestsOpenTabsAndWindows) {
  // The secret is read from this tab's own script, as it is not known in advance.
  const std::string secret =
      gate_secret_of(host.fake.webviews.find("content-0-0")->options.init_script);
  ASSERT_FALSE(secret.empty());
  struct Case {
    const char* what;
    platform::NewWindowRequest request;
    const char* event;  // nullptr: nothing opens
    const char* url;
  };
  // A request passes in one of two ways: its window name is the secret, a dash and a number, or it
  // comes with a user's press. The name must match from end to end, so a prefix, a missing count
  // or a trailing x is refused. The size then picks between a window and a tab, and an empty
  // address opens about:blank.
  const Case cases[] = {
      {"gate, no size",
       {"https://a.test/pop", false, secret + "-1", false},
       "open-tab",
       "https://a.test/pop"},
      {"gate, with size",
       {"https://a.test/win", true, secret + "-12", false},
       "open-window",
       "https://a.test/win"},
      {"frame with a press", {"https://a.test/f", false, "", true}, "open-tab", "https://a.test/f"},
      {"empty address", {"", true, "", true}, "open-window", "about:blank"},
      {"no name, no press", {"https://a.test/x", false, "", false}, nullptr, ""},
      {"_blank, no press", {"https://a.test/x", true, "_blank", false}, nullptr, ""},
      {"another secret",
       {"https://a.test/x", false, std::string(32, 'a') + "-1", false},
       nullptr,
       ""},
      {"secret alone", {"https://a.test/x", false, secret, false}, nullptr, ""},
      {"secret and dash", {"https://a.test/x", false, secret + "-", false}, nullptr, ""},
      {"secret, count not a number",
       {"https://a.test/x", false, secret + "-1x", false},
       nullptr,
       ""},
      {"secret inside a longer name",
       {"https://a.test/x", false, "x" + secret + "-1", false},
       nullptr,
       ""},
  };
  for (const Case& c : cases) {
    // Without this, the event of an earlier row would be taken for this one's.
    host.fake.events.clear();
    hooks.new_window(c.request);
    if (!c.event) {
      EXPECT_TRUE(sent().empty()) << c.what;
      continue;
    }
    ASSERT_EQ(sent().size(), 1u) << c.what;
    EXPECT_EQ(sent()[0].event, c.event) << c.what;
    // The payload is compared whole, so neither the window name nor the secret in it may be passed
    // on to the chrome.
    EXPECT_EQ(sent()[0].payload, json({{"url", c.url}})) << c.what;
  }
}

TEST_F(Hooks, TimingLineOnlyWithQoviDebugAndWithoutEscapes) {
  // The title holds ESC and BEL inside the payload. Printed unchanged, they could rename the
  // terminal's window or clear its screen.
  const std::string title = channel("PWPERF", " dns=1\x1b]0;owned\x07 tcp=2\x1b[2J");
  // Each control turns into one U+FFFD and the harmless rest of the sequence stays as text. The
  // two spaces after the host are the line's own and the one that begins the payload.
  const std::string line =
      "[QOVI perf] duckduckgo.com  dns=1" + kFffd + "]0;owned" + kFffd + " tcp=2" + kFffd + "[2J\n";
  struct Case {
    const char* what;
    std::optional<std::string> debug;
    std::string expected;
  };
  // Absent and empty are different: the variable being there is what counts, so even the value 0
  // prints the line.
  const Case cases[] = {
      {"QOVI_DEBUG absent", std::nullopt, ""},
      {"QOVI_DEBUG empty", "", line},
      {"QOVI_DEBUG=0", "0", line},
  };
  for (const Case& c : cases) {
    // Erased first, so the absent row does not depend on the surrounding environment or on the row
    // before.
    host.fake.os.environment.erase("QOVI_DEBUG");
    if (c.debug) host.fake.os.environment["QOVI_DEBUG"] = *c.debug;
    ::testing::internal::CaptureStderr();
    hooks.title(title);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << c.what;
  }
  EXPECT_TRUE(sent().empty()) << "a timing message is no title";
}

TEST_F(Hooks, PageStartedOnlyAfterARealLoad) {
  // The state is built by hand and kept, because the flag sits inside it and the fixture's hooks
  // give no way to read it.
  auto state = std::make_shared<TabHookState>();
  state->view_label = "content-0-0";
  state->chrome_label = "chrome-0";
  // The stored address equals the one loaded below, so the flag must be set by the load itself and
  // not by a change of address.
  state->last_url = std::make_shared<LastUrl>(*url::parse("https://a.test/"));
  auto own = make_tab_hooks(host.app, state);
  own.page_load(LoadEvent::Started, "about:blank");
  // The blank page is not yet the tab's content. If it set the flag, the tab would count as
  // started before anything real had begun to load.
  EXPECT_FALSE(state->page_started->load());
  own.page_load(LoadEvent::Started, "https://a.test/");
  EXPECT_TRUE(state->page_started->load());
}

}  // namespace
}  // namespace qovi
