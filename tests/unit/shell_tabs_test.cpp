// Tab web views and the tab commands.
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "shell/scripts.h"

namespace qovi {
namespace {

using nlohmann::json;
using testing::HostFixture;

// Runs the tab commands against a started fake host and compares the replies and what reached the
// fake web views. A tab is addressed by window number and id, which together make its label, so
// window 0 and id 1 is content-0-1. The active tab sits at y 124, under the browser's own page,
// and the others are parked below the window's bottom edge. Errors are compared word for word, as
// they show which check came first.
class Tabs : public ::testing::Test {
 protected:
  void SetUp() override { host.start(); }
  HostFixture host;
};

TEST_F(Tabs, MyWinReadsTheCallersChromeLabel) {
  // The number is the whole rest after "chrome-", sign allowed. A label without that prefix, with
  // no digits, with trailing text or with a number too large to hold gives 0, which is also the
  // first window's own number.
  const std::pair<const char*, int64_t> cases[] = {
      {"chrome-3", 3},   {"chrome-0", 0}, {"chrome--2", -2}, {"chrome-+4", 4},
      {"history", 0},    {"chrome-", 0},  {"chrome-3x", 0},  {"chrome-99999999999999999999", 0},
      {"content-0-0", 0}};
  for (const auto& [label, expected] : cases) {
    auto reply = host.invoke(label, "my_win");
    EXPECT_EQ(reply.value, json(expected)) << label;
  }
}

TEST_F(Tabs, ZoomIsClamped) {
  // Pairs of asked and applied factor: the range is 0.25 to 5, both ends included.
  const std::pair<double, double> cases[] = {{0.1, 0.25}, {9, 5.0}, {1.5, 1.5}, {0.25, 0.25}};
  for (const auto& [asked, set] : cases) {
    auto reply = host.invoke("chrome-0", "tab_zoom", {{"win", 0}, {"id", 0}, {"factor", asked}});
    ASSERT_FALSE(reply.rejected) << reply.error;
    EXPECT_DOUBLE_EQ(host.fake.webviews.find("content-0-0")->zoom, set) << asked;
  }
}

TEST_F(Tabs, InvalidUrlIsReportedBeforeTheTabLookup) {
  // Neither window 9 nor tab 9 exists, so the first reply shows that the address is parsed before
  // the tab is looked up. The second call has a valid address and gets as far as the lookup.
  auto reply = host.invoke("chrome-0", "tab_navigate", {{"win", 9}, {"id", 9}, {"url", "bonjour"}});
  EXPECT_EQ(reply.error, "URL invalide: bonjour");
  reply =
      host.invoke("chrome-0", "tab_navigate", {{"win", 9}, {"id", 9}, {"url", "https://a.test/"}});
  EXPECT_EQ(reply.error, "onglet introuvable");
}

TEST_F(Tabs, NavigateSendsTheSerialisedUrl) {
  auto reply = host.invoke("chrome-0", "tab_navigate",
                           {{"win", 0}, {"id", 0}, {"url", "HTTPS://Example.COM/a b"}});
  ASSERT_FALSE(reply.rejected) << reply.error;
  // Scheme and host become lower case and the blank becomes %20: the view receives the parsed
  // address, not the text that was typed.
  EXPECT_EQ(host.fake.webviews.find("content-0-0")->url, "https://example.com/a%20b");
}

TEST_F(Tabs, PageScriptsOfTheTabCommands) {
  const std::pair<const char*, std::string> cases[] = {
      {"tab_reload", "location.reload()"},
      {"tab_back", "history.back()"},
      {"tab_forward", "history.forward()"},
      {"tab_repair", std::string(cache_repair_script())}};
  // The same tab serves all rows and collects their scripts, so only the last one is compared.
  for (const auto& [command, script] : cases) {
    auto reply = host.invoke("chrome-0", command, {{"win", 0}, {"id", 0}});
    ASSERT_FALSE(reply.rejected) << command << ": " << reply.error;
    EXPECT_EQ(host.fake.webviews.find("content-0-0")->scripts.back(), script) << command;
    // Tab 8 does not exist, and the command says so instead of passing over it.
    EXPECT_EQ(host.invoke("chrome-0", command, {{"win", 0}, {"id", 8}}).error,
              "onglet introuvable");
  }
  EXPECT_NE(cache_repair_script().find("serviceWorker"), std::string_view::npos);
}

TEST_F(Tabs, CreateOnAMissingWindowCreatesNothing) {
  auto reply =
      host.invoke("chrome-0", "tab_create", {{"win", 4}, {"id", 1}, {"url", "https://a.test/"}});
  EXPECT_EQ(reply.error, "fenêtre introuvable");
  // Still the two views from the start, the browser page and its first tab.
  EXPECT_EQ(host.fake.webviews.labels().size(), 2u);
}

TEST_F(Tabs, ReferrerStartsBlankThenLoadsWithIt) {
  auto reply = host.invoke(
      "chrome-0", "tab_create",
      {{"win", 0}, {"id", 1}, {"url", "https://b.test/x"}, {"referer", "https://a.test"}});
  ASSERT_FALSE(reply.rejected) << reply.error;
  auto* tab = host.fake.webviews.find("content-0-1");
  // The view is created blank because the referrer belongs to a navigation, not to the creation.
  // The real address then follows as the one recorded navigation.
  EXPECT_EQ(tab->options.url, "about:blank");
  EXPECT_EQ(tab->navigations, (std::vector<std::string>{"https://b.test/x"}));
  EXPECT_EQ(tab->first_referer, "https://a.test");
  EXPECT_EQ(tab->bounds.y, 124) << "the new tab is active";
  // The former active tab is parked 50 below the window's height of 760.
  EXPECT_EQ(host.fake.webviews.find("content-0-0")->bounds.y, 810) << "760 + 50";
}

TEST_F(Tabs, PrivacyComesFromTheWindowNotTheCaller) {
  // Each window's page creates a tab in the other window, one private and one not. The expected
  // values follow the target window in both directions.
  host.invoke("chrome-0", "open_window", {{"url", "https://a.test/"}, {"private", true}});
  host.invoke("chrome-0", "tab_create", {{"win", 1}, {"id", 5}, {"url", "https://a.test/"}});
  host.invoke("chrome-1", "tab_create", {{"win", 0}, {"id", 5}, {"url", "https://a.test/"}});
  EXPECT_TRUE(host.fake.webviews.find("content-1-5")->options.private_session);
  EXPECT_FALSE(host.fake.webviews.find("content-0-5")->options.private_session);
}

TEST_F(Tabs, ReusedLabelIsRefusedAndLeavesNoSecondView) {
  // Window 0 already has a tab 0, so the label content-0-0 is taken.
  auto reply =
      host.invoke("chrome-0", "tab_create", {{"win", 0}, {"id", 0}, {"url", "https://a.test/"}});
  EXPECT_TRUE(reply.rejected);
  EXPECT_EQ(host.fake.webviews.labels().size(), 2u);
}

TEST_F(Tabs, CloseTwiceRepliesNullBothTimes) {
  // The second round finds no tab any more and must still answer null without an error.
  for (int i = 0; i < 2; ++i) {
    auto reply = host.invoke("chrome-0", "tab_close", {{"win", 0}, {"id", 0}});
    EXPECT_FALSE(reply.rejected);
    EXPECT_EQ(reply.value, json(nullptr));
  }
  EXPECT_FALSE(host.fake.webviews.exists("content-0-0"));
}

TEST_F(Tabs, ActivatingAMissingTabParksAllAndRecordsIt) {
  // Activation does not require the tab to exist. The id is kept and the visible tab is parked, so
  // window 0 shows no tab until 42 is created.
  auto reply = host.invoke("chrome-0", "tab_activate", {{"win", 0}, {"id", 42}});
  ASSERT_FALSE(reply.rejected);
  EXPECT_EQ(host.fake.webviews.find("content-0-0")->bounds.y, 810);
  host.invoke("chrome-0", "tab_create", {{"win", 0}, {"id", 42}, {"url", "https://a.test/"}});
  EXPECT_EQ(host.fake.webviews.find("content-0-42")->bounds.y, 124);
  // A missing window is an error, unlike a missing tab.
  EXPECT_EQ(host.invoke("chrome-0", "tab_activate", {{"win", 3}, {"id", 0}}).error,
            "fenêtre introuvable");
}

TEST_F(Tabs, FocusGoesToTheNamedTabOnly) {
  ASSERT_FALSE(host.invoke("chrome-0", "tab_focus", {{"win", 0}, {"id", 0}}).rejected);
  EXPECT_EQ(host.fake.webviews.focused(), "content-0-0");
  EXPECT_EQ(host.invoke("chrome-0", "tab_focus", {{"win", 0}, {"id", 9}}).error,
            "onglet introuvable");
  // The failed call leaves the focus where it was.
  EXPECT_EQ(host.fake.webviews.focused(), "content-0-0");
}

TEST_F(Tabs, EveryTabGetsTheContextScriptWithASecretOfItsOwn) {
  host.invoke("chrome-0", "tab_create", {{"win", 0}, {"id", 1}, {"url", "https://a.test/"}});
  const std::string first = host.fake.webviews.find("content-0-0")->options.init_script;
  const std::string second = host.fake.webviews.find("content-0-1")->options.init_script;
  // The placeholder must be gone from the script, as the page would otherwise run with the marker
  // in place of a secret.
  EXPECT_EQ(first.find("@@QOVI_GATE_SECRET@@"), std::string::npos);
  EXPECT_NE(first, second);
  // Equal lengths with different texts: only the secret varies. The comparison with a 32 character
  // sample shows that the generated ones have that length too.
  EXPECT_EQ(first.size(), second.size());
  EXPECT_EQ(first.size(), tab_context_script("0123456789abcdef0123456789abcdef").size());
}

}  // namespace
}  // namespace qovi
