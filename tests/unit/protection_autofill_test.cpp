// Suggestions and fill: what a page is offered, and when the host hands it a password.
#include <gtest/gtest.h>

#include "data_file_fixture.h"
#include "protection/autofill.h"
#include "protection/passwords_file.h"

namespace qovi::testing {
namespace {

TEST(OriginKey, Table) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://www.a.test/login?x=1", "https://a.test"},
      {"https://a.test:443/", "https://a.test"},
      {"https://a.test:8443/", "https://a.test:8443"},
      {"http://a.test/", "http://a.test"},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080"},
      {"https://wwwx.test/", "https://wwwx.test"},
      {"about:blank", std::nullopt},
      {"data:text/html,x", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& [url, key] : cases) EXPECT_EQ(origin_key(url), key) << url;
  EXPECT_EQ(fold_www("https://www.a.test"), "https://a.test");
  EXPECT_EQ(fold_www("https://a.test"), "https://a.test");
}

// Starts a host with six saved logins and a tab on the login page of a.test. Three of them belong
// to that page's origin once www is folded; the others differ in scheme, port or site.
class Autofill : public DataFileTest<passwords_path> {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    host.start();
    store(
        R"([{"id":"https://www.a.test|ann","origin":"https://www.a.test","username":"ann"},)"
        R"({"id":"https://a.test|\u2028</script>","origin":"https://a.test","username":"\u2028</script>"},)"
        R"({"id":"http://a.test|http","origin":"http://a.test","username":"http"},)"
        R"({"id":"https://a.test:8443|port","origin":"https://a.test:8443","username":"port"},)"
        R"({"id":"https://a.test|nouser","origin":"https://a.test"},)"
        R"({"id":"https://b.test|bob","origin":"https://b.test","username":"bob"}])");
    // The quote, the closing script tag and U+2028 are there to test escaping when the password is
    // written into a script.
    host.fake.credentials.secrets["https://www.a.test|ann"] = "pw\"</script>\u2028";
    host.fake.credentials.secrets["https://b.test|bob"] = "bob-pw";
    show("https://a.test/login");
  }
  void show(const std::string& url) {
    // Unless navigations are held, this commits at once, so the address becomes the page the tab
    // is showing.
    ASSERT_TRUE(host.fake.webviews.navigate(kTab, url, std::nullopt).ok());
  }
  // Gives a reference to the fake tab's own list, so a size taken earlier can be compared with a
  // later one.
  std::vector<std::string>& isolated() { return host.fake.webviews.find(kTab)->isolated_scripts; }
  void message(const std::string& text) { on_vault_message(host.app, kTab, text); }
  static constexpr const char* kTab = "content-0-0";
};

TEST_F(Autofill, TheChooserKnowsOnlyThePagesLoginsAndNoSecret) {
  inject_pw_suggest(host.app, kTab, "https://a.test/login");
  ASSERT_EQ(isolated().size(), 1u);
  const std::string& script = isolated()[0];
  EXPECT_EQ(
      script.rfind(R"JS((function(){var ACCS=[{"id":"https://www.a.test|ann","u":"ann"},)JS", 0),
      0u)
      << script.substr(0, 200);
  // A login saved without a username is offered with an empty one. The bracket right after it
  // shows that the list ends there, and PICK is null because nothing has been picked yet.
  EXPECT_NE(script.find(R"({"id":"https://a.test|nouser","u":""}],PICK=null;)"), std::string::npos);
  EXPECT_EQ(script.find("http://a.test|http"), std::string::npos) << "another scheme";
  EXPECT_EQ(script.find("8443"), std::string::npos) << "another port";
  EXPECT_EQ(script.find("b.test"), std::string::npos);
  EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos) << "U+2028 is escaped";
  EXPECT_EQ(script.find("bob-pw"), std::string::npos);

  inject_pw_suggest(host.app, kTab, "https://c.test/");
  EXPECT_EQ(isolated().size(), 1u) << "no login, no script";
  inject_pw_suggest(host.app, kTab, "https://a.test:8443/");
  ASSERT_EQ(isolated().size(), 2u);
  EXPECT_NE(isolated()[1].find("https://a.test:8443|port"), std::string::npos);
}

// The cases run in order on one host and tab, and a pick outlives its case. The fill on step2
// works because the case before it picked ann without filling, so reordering the table would
// change the results.
TEST_F(Autofill, FillGates) {
  struct Case {
    const char* name;
    const char* page;
    const char* message;
    bool filled;
  };
  const Case cases[] = {
      {"not JSON", "https://a.test/login", "nope", false},
      {"a fill before any pick", "https://a.test/login", R"({"fill":true})", false},
      {"unknown id", "https://a.test/login", R"({"pick":"https://a.test|zed","fill":true})", false},
      {"another origin's login", "https://a.test/login",
       R"({"pick":"https://b.test|bob","fill":true})", false},
      {"a pick without a password field", "https://a.test/login",
       R"({"pick":"https://www.a.test|ann","fill":false})", false},
      {"the second page fills the pick", "https://www.a.test/step2", R"({"fill":true})", true},
      {"a pick on another site is not carried", "https://b.test/", R"({"fill":true})", false},
      {"the pick itself", "https://a.test/login",
       R"({"pick":"https://www.a.test|ann","fill":true})", true},
  };
  for (const Case& c : cases) {
    show(c.page);
    size_t before = isolated().size();
    // A fill adds exactly one isolated script and a refusal adds none, so the growth of the list
    // tells them apart.
    message(c.message);
    EXPECT_EQ(isolated().size() - before, c.filled ? 1u : 0u) << c.name;
  }
  // The last case filled ann's login, so the newest script carries her password, with the quote
  // and U+2028 written as escapes.
  const std::string& script = isolated().back();
  EXPECT_NE(script.find(R"(var U="ann",P="pw\"</script>\u2028";)"), std::string::npos)
      << script.substr(0, 80);
}

// While a navigation is pending the tab still shows the committed document: a fill is checked
// against that one, and the answer turns once the navigation commits.
TEST_F(Autofill, AFillIsCheckedAgainstTheCommittedPageNotAPendingOne) {
  struct Case {
    const char* name;
    const char* committed;
    const char* pending;
    const char* message;
    bool filled_before_commit;
  };
  const Case cases[] = {
      {"the login page still shown while another site loads", "https://a.test/login",
       "https://b.test/", R"({"pick":"https://www.a.test|ann","fill":true})", true},
      {"another site still shown while the login page loads", "https://b.test/",
       "https://a.test/login", R"({"pick":"https://www.a.test|ann","fill":true})", false},
      {"a second step still shown while another site loads", "https://a.test/step2",
       "https://b.test/", R"({"fill":true})", true},
      {"another site still shown while the second step loads", "https://b.test/",
       "https://a.test/step2", R"({"fill":true})", false},
      {"another port still shown while the second step loads", "https://a.test:8443/",
       "https://a.test/step2", R"({"fill":true})", false},
  };
  for (const Case& c : cases) {
    show("https://a.test/login");
    // Each case begins with a fresh pick made on a.test, which gives the messages without a pick
    // of their own something to fill.
    message(R"({"pick":"https://www.a.test|ann","fill":false})");
    show(c.committed);
    // Holding starts after the first page has committed, so just the second navigation stays
    // pending.
    host.fake.webviews.hold_navigations(true);
    show(c.pending);
    size_t before = isolated().size();
    message(c.message);
    EXPECT_EQ(isolated().size() - before, c.filled_before_commit ? 1u : 0u) << c.name;
    ASSERT_TRUE(host.fake.webviews.commit(kTab).ok());
    host.fake.webviews.hold_navigations(false);
    // Counted again, because the first message may already have added a script.
    before = isolated().size();
    message(c.message);
    // The same message now has to give the opposite answer, because the pending page has become
    // the committed one.
    EXPECT_EQ(isolated().size() - before, c.filled_before_commit ? 0u : 1u)
        << c.name << ", committed";
  }
}

TEST_F(Autofill, APickLastsFiveMinutesAndAStoreFailureFillsNothing) {
  message(R"({"pick":"https://www.a.test|ann","fill":false})");
  // The pick is 299 seconds old here and still fills. One more second makes exactly 300,000 ms,
  // which already counts as lapsed. Neither the fill nor the suggestion script in between renews
  // it.
  host.fake.os.now += 299'000;
  message(R"({"fill":true})");
  EXPECT_EQ(isolated().size(), 1u);
  inject_pw_suggest(host.app, kTab, "https://a.test/next");
  EXPECT_NE(isolated().back().find(R"(PICK="https://www.a.test|ann")"), std::string::npos);
  host.fake.os.now += 1'000;
  message(R"({"fill":true})");
  EXPECT_EQ(isolated().size(), 2u) << "lapsed";
  // A fresh pick rules out expiry, so the failing credential read is what stops the fill.
  message(R"({"pick":"https://www.a.test|ann","fill":false})");
  host.fake.credentials.fail_reads = "locked";
  message(R"({"fill":true})");
  EXPECT_EQ(isolated().size(), 2u);
}

TEST_F(Autofill, APickIsKeptPerTab) {
  message(R"({"pick":"https://www.a.test|ann","fill":false})");
  // The second view shows the same origin as the pick, so the origin check would let a fill
  // through; what it lacks is a pick of its own.
  ASSERT_TRUE(host.fake.webviews.navigate("chrome-0", "https://a.test/", std::nullopt).ok());
  on_vault_message(host.app, "chrome-0", R"({"fill":true})");
  EXPECT_TRUE(host.fake.webviews.find("chrome-0")->isolated_scripts.empty());
}

}  // namespace
}  // namespace qovi::testing
