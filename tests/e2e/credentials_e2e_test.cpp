// The libsecret store against a real gnome-keyring: the throwaway one of scripts/e2e-session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gtk/secret_credentials.h"
#include "support/throwaway_keyring.h"

namespace qovi::e2e {
namespace {

using platform::gtk::SecretCredentials;

// The secret-tool commands below spell this value out by hand, as service and as schema, so a
// change here has to be made there too.
constexpr char kService[] = "fr.qovi.browser";

// Folds two outcomes into nullopt: an account with no secret, and a failed read. The failure is
// also recorded by EXPECT_TRUE, so a test that expects nullopt cannot pass because of an error.
std::optional<std::string> read_ok(const SecretCredentials& store, const std::string& account) {
  auto got = store.read(account);
  EXPECT_TRUE(got.ok()) << got.error();
  return got.ok() ? *got : std::nullopt;
}

TEST(SecretStore, StoresReplacesReadsAndRemoves) {
  SecretCredentials store(kService);
  const std::string account = "https://a.test|alice";
  ASSERT_TRUE(store.write(account, "premier").ok());
  ASSERT_TRUE(store.write(account, "second é 😀").ok());
  EXPECT_EQ(read_ok(store, account), "second é 😀");
  // Another account under the same service is its own item.
  ASSERT_TRUE(store.write("https://a.test|bob", "b").ok());
  EXPECT_EQ(read_ok(store, account), "second é 😀");
  ASSERT_TRUE(store.remove(account).ok());
  EXPECT_EQ(read_ok(store, account), std::nullopt);
  // Removing an account that is already gone counts as success, so callers need not look first.
  EXPECT_TRUE(store.remove(account).ok());
  EXPECT_EQ(read_ok(store, "https://a.test|bob"), "b");
}

TEST(SecretStore, ASecretClearedOutsideIsGone) {
  SecretCredentials store(kService);
  ASSERT_TRUE(store.write("https://c.test|carol", "c").ok());
  // The single quotes keep the shell from taking the | of the account as a pipe.
  ASSERT_EQ(std::system("secret-tool clear service fr.qovi.browser account 'https://c.test|carol'"),
            0);
  EXPECT_EQ(read_ok(store, "https://c.test|carol"), std::nullopt);
}

TEST(SecretStore, ANonUtf8SecretComesBackAsItsBytes) {
  // Stored by another program, under the browser's schema and attributes.
  ASSERT_EQ(std::system("printf '\\377\\376x' | secret-tool store --label=raw xdg:schema "
                        "fr.qovi.browser service fr.qovi.browser account 'https://d.test|dave'"),
            0);
  SecretCredentials store(kService);
  // Octal 377 and 376 are the bytes ff and fe. The x after \xfe is no hex digit, so it ends the
  // escape and stands as the third byte.
  EXPECT_EQ(read_ok(store, "https://d.test|dave"), std::string("\xff\xfex"));
}

TEST(SecretStore, OtherServicesAreNotSeen) {
  // Same schema, and an account that is then looked up exactly: the service attribute alone has to
  // keep this item out.
  ASSERT_EQ(std::system("printf autre | secret-tool store --label=other xdg:schema "
                        "fr.qovi.browser service other.app account 'https://e.test|eve'"),
            0);
  SecretCredentials store(kService);
  EXPECT_EQ(read_ok(store, "https://e.test|eve"), std::nullopt);
}

// The calls that succeed in the SecretStore tests must fail here, so this suite needs a session
// with no reachable store.
TEST(NoServiceStore, EveryCallSaysTheStoreCannotBeReached) {
  SecretCredentials store(kService);
  auto read = store.read("https://a.test|alice");
  ASSERT_FALSE(read.ok());
  // rfind with position 0 can match at the start alone, which makes this a prefix test; details
  // may follow the prefix.
  EXPECT_EQ(read.error().rfind(platform::kStoreUnreachable, 0), 0u) << read.error();
  Status written = store.write("https://a.test|alice", "x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().rfind(platform::kStoreUnreachable, 0), 0u) << written.error();
  Status removed = store.remove("https://a.test|alice");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().rfind(platform::kStoreUnreachable, 0), 0u) << removed.error();
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Checked before the tests run, since they write and remove secrets in whatever keyring the
  // session offers.
  if (!qovi::e2e::in_throwaway_keyring()) return 1;
  return RUN_ALL_TESTS();
}
