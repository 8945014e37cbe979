// Save offers: what a tab's report offers, and what each window's bar saves.
#include <gtest/gtest.h>

#include "data_file_fixture.h"
#include "protection/passwords_file.h"
#include "protection/save_offers.h"
#include "shell/browser_window.h"

namespace qovi::testing {
namespace {

class Offers : public DataFileTest<passwords_path> {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    host.start();
    ASSERT_TRUE(open_browser_window(host.app, "https://b.test:8443/login", false).ok());
    show("content-0-0", "https://a.test/login");
    // Drops the events caused by opening and navigating, so that the tests see just their own.
    host.fake.events.clear();
  }
  void show(const std::string& tab, const std::string& address) {
    ASSERT_TRUE(host.fake.webviews.navigate(tab, address, std::nullopt).ok());
  }
  std::string tab_of(const std::string& win) {
    for (const std::string& l : host.fake.webviews.labels()) {
      // The hyphen after the window number keeps window 1 from matching a label such as
      // content-10-0. rfind with position 0 tests the start of the label only.
      if (l.rfind("content-" + win + "-", 0) == 0) return l;
    }
    return "";
  }
  void offer(const std::string& tab, const std::string& chrome, const std::string& origin,
             const std::string& user, const std::string& password) {
    offer_save_password(host.app, tab, chrome, origin, user, password);
  }
  size_t offers_sent(const std::string& chrome) {
    size_t n = 0;
    // Adds one for each event of this name, since the comparison converts to 0 or 1.
    for (const auto& e : host.fake.events.to(chrome)) n += e.event == "offer-save-password";
    return n;
  }
  platform::fake::FakeReply confirm(const std::string& chrome) {
    return host.invoke(chrome, "pw_confirm_save");
  }
};

TEST_F(Offers, WhatIsOffered) {
  struct Case {
    const char* name;
    const char* origin;
    const char* user;
    const char* password;
    bool offered;
  };
  const Case cases[] = {
      {"a login", "https://a.test", "ann", "pw", true},
      {"spaces-only user", "https://a.test", "  \t", "pw", false},
      {"empty password", "https://a.test", "ann", "", false},
      {"spaces kept", "https://a.test", " ann ", "pw", true},
      {"another origin than the tab's", "https://evil.test", "ann", "pw", false},
      {"the port is part of the origin", "https://a.test:444", "ann", "pw", false},
  };
  for (const Case& c : cases) {
    // Events pile up over the rows, so each row is judged by the difference.
    size_t before = offers_sent("chrome-0");
    offer("content-0-0", "chrome-0", c.origin, c.user, c.password);
    EXPECT_EQ(offers_sent("chrome-0") - before, c.offered ? 1u : 0u) << c.name;
  }
  auto sent = host.fake.events.to("chrome-0");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].payload.dump(), R"({"origin":"https://a.test","username":" ann "})")
      << "the event carries no password";
  // Two refused reports came after " ann ", and it is still the one saved: a refused report leaves
  // the waiting offer alone. The user name is stored with its spaces.
  ASSERT_EQ(confirm("chrome-0").value, true);
  EXPECT_EQ(host.fake.credentials.secrets.at("https://a.test| ann "), "pw");
}

// A report comes as the login form leaves its page, before the next page commits.
TEST_F(Offers, AReportIsCheckedAgainstTheCommittedPageNotAPendingOne) {
  struct Case {
    const char* name;
    const char* committed;
    const char* pending;
    bool offered;
  };
  const Case cases[] = {
      {"a login form that posts to another site", "https://a.test/login",
       "https://sso.b.test/session", true},
      {"another site's page that has started loading the site", "https://evil.test/",
       "https://a.test/login", false},
  };
  for (const Case& c : cases) {
    show("content-0-0", c.committed);
    // While held, the second show() stays pending and the tab's committed page is still the first.
    // In the first row that is a.test, which matches the reported origin; in the second it is
    // evil.test, which does not.
    host.fake.webviews.hold_navigations(true);
    show("content-0-0", c.pending);
    size_t before = offers_sent("chrome-0");
    offer("content-0-0", "chrome-0", "https://a.test", "ann", "pw");
    EXPECT_EQ(offers_sent("chrome-0") - before, c.offered ? 1u : 0u) << c.name;
    ASSERT_TRUE(host.fake.webviews.commit("content-0-0").ok());
    // Lifted again so that the next row's first page commits at once.
    host.fake.webviews.hold_navigations(false);
  }
}

TEST_F(Offers, ASavedLoginIsNotOfferedAgain) {
  offer("content-0-0", "chrome-0", "https://a.test", "ann", "pw");
  ASSERT_EQ(confirm("chrome-0").value, true);
  host.fake.events.clear();
  // Same origin and user with a different password. The match ignores the password, so nothing is
  // offered and the stored "pw" is not replaced.
  offer("content-0-0", "chrome-0", "https://a.test", "ann", "other");
  EXPECT_EQ(offers_sent("chrome-0"), 0u);
  EXPECT_EQ(confirm("chrome-0").value, false) << "nothing pending";
  EXPECT_EQ(host.fake.credentials.secrets.at("https://a.test|ann"), "pw");
}

TEST_F(Offers, EachWindowConfirmsItsOwnOffer) {
  // The label of the second window's tab is looked up by window rather than assumed.
  std::string other = tab_of("1");
  ASSERT_FALSE(other.empty());
  offer("content-0-0", "chrome-0", "https://a.test", "ann", "a-pw");
  offer(other, "chrome-1", "https://b.test:8443", "bob", "b-pw");
  ASSERT_EQ(confirm("chrome-0").value, true);
  // A count of one shows that confirming in chrome-0 did not also save bob's offer, which is still
  // waiting in chrome-1 until it is dismissed.
  EXPECT_EQ(host.fake.credentials.secrets.size(), 1u);
  EXPECT_EQ(host.fake.credentials.secrets.at("https://a.test|ann"), "a-pw");
  ASSERT_EQ(host.invoke("chrome-1", "pw_dismiss").value, nullptr);
  EXPECT_EQ(confirm("chrome-1").value, false);
  // The file holds the id, made of origin and user joined by "|", and no password; that is kept in
  // the credential store.
  EXPECT_EQ(stored(),
            R"([{"id":"https://a.test|ann","origin":"https://a.test","username":"ann"}])");
}

TEST_F(Offers, ANewerOfferInTheSameWindowReplacesTheOlder) {
  offer("content-0-0", "chrome-0", "https://a.test", "ann", "1");
  offer("content-0-0", "chrome-0", "https://a.test", "bea", "2");
  // Both offers reach the bar, but a window holds one at a time, so confirming saves bea and ann's
  // password is lost.
  EXPECT_EQ(offers_sent("chrome-0"), 2u);
  ASSERT_EQ(confirm("chrome-0").value, true);
  EXPECT_EQ(host.fake.credentials.secrets.count("https://a.test|ann"), 0u);
  EXPECT_EQ(host.fake.credentials.secrets.at("https://a.test|bea"), "2");
}

TEST_F(Offers, TabsCannotConfirmAndAFailedStoreDropsTheOffer) {
  offer("content-0-0", "chrome-0", "https://a.test", "ann", "pw");
  // The call is refused because it comes from a tab's label, and the offer survives it: the next
  // confirm gets as far as the credential store.
  EXPECT_EQ(host.invoke("content-0-0", "pw_confirm_save").error, kRefusedText);
  host.fake.credentials.fail_writes = "refused";
  EXPECT_EQ(confirm("chrome-0").error, "Platform secure storage failure: refused");
  host.fake.credentials.fail_writes.reset();
  // The store works again here, so false means that the failed attempt used up the offer.
  EXPECT_EQ(confirm("chrome-0").value, false);
  // No entry is listed for a login whose password could not be stored.
  EXPECT_EQ(stored(), "<none>");
}

}  // namespace
}  // namespace qovi::testing
