// The vault's commands on the fake store and clock: unlock, index and secrets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "data_file_fixture.h"
#include "protection/passwords_file.h"
#include "protection/vault_state.h"
#include "protection/vault_unlock.h"

namespace qovi::testing {
namespace {

// Drives the password vault through its commands, as its own window would, against a fake secret
// store, a fake clock and an index file on disk. An unlock opens the vault for a limited time, and
// list, read and write commands then work until it lapses, is locked or loses its window. A login
// lives in two places, an index row without the password and a secret under the same id, so much
// of the checking is about both staying in step when one of the two writes fails. Tests unlock
// first, then compare replies, file bytes and stored secrets.
constexpr const char* kVault = "passwords";

// Ties the data file fixture to the passwords file: store() puts text in that file, stored() reads
// it back, and the host runs the commands against it.
class VaultTest : public DataFileTest<passwords_path> {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    host.start();
  }
  // The label kVault is the caller's identity. The same command sent from a tab's label is
  // refused, so a test of refusals has to go through host.invoke itself.
  platform::fake::FakeReply call(const std::string& name,
                                 nlohmann::json args = nlohmann::json::object()) {
    return host.invoke(kVault, name, std::move(args));
  }
  // An ASSERT inside a helper ends the helper alone, so the calling test carries on after a failed
  // unlock.
  void unlock() { ASSERT_EQ(call("vault_unlock").value, true); }
  void advance(int64_t ms) { host.fake.os.now += ms; }
  // Expects a rejection and returns its text. The EXPECT lets a wrongly accepted call go on to the
  // caller's comparison, which then shows what was in error.
  std::string error_of(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto r = call(name, std::move(args));
    EXPECT_TRUE(r.rejected) << name;
    return r.error;
  }
  platform::fake::FakeCredentials& secrets() { return host.fake.credentials; }
};

TEST_F(VaultTest, UnlockLifecycle) {
  EXPECT_EQ(call("vault_status").value, false);
  EXPECT_EQ(error_of("pw_list"), "verrouillé");
  unlock();
  // With the unlock at 0, pw_list at 299 s moves the deadline to 599 s. The status at 598 s still
  // finds the vault open; the one at 599 s, exactly 300 s after the list, finds it closed.
  struct Step {
    int64_t advance_ms;
    const char* command;
    bool open_after;
  };
  // Checked commands push the deadline; the status alone does not.
  const Step steps[] = {
      {299'000, "pw_list", true},       // 4 min 59 s: open, the deadline moves
      {299'000, "vault_status", true},  // 4 min 59 s after the list
      {1'000, "vault_status", false},   // 5 min after the list: lapsed
  };
  for (const Step& s : steps) {
    advance(s.advance_ms);
    auto r = call(s.command);
    EXPECT_FALSE(r.rejected) << s.command << ": " << r.error;
    // This extra status call runs in each turn as well, so if a status renewed the deadline the
    // last row would wrongly stay open.
    EXPECT_EQ(call("vault_status").value, s.open_after) << s.command;
  }
  EXPECT_EQ(error_of("pw_list"), "verrouillé");
  unlock();
  ASSERT_EQ(call("vault_lock").value, nullptr);
  // The id is not in the index, yet the answer is the locked one: the lock is checked before the
  // lookup, so a closed vault does not tell which ids exist.
  EXPECT_EQ(error_of("pw_get", {{"id", "a|b"}}), "verrouillé");
  unlock();
  host.fake.windows.destroy(kVault);  // no window: the handler is called as the window would
  // Losing focus must not lock, or switching to another window to paste a password would close the
  // vault. Destruction of the window does lock.
  on_vault_window_event(host.app, platform::WindowEvent::FocusLost);
  EXPECT_EQ(call("vault_status").value, true);
  on_vault_window_event(host.app, platform::WindowEvent::Destroyed);
  EXPECT_EQ(call("vault_status").value, false);
}

TEST_F(VaultTest, ClosingTheVaultWindowLocks) {
  // Here a real window is opened first, so its destruction has to reach the vault by the host's
  // own wiring, without a direct call of the handler.
  ASSERT_FALSE(host.invoke("chrome-0", "open_passwords").rejected);
  unlock();
  host.fake.windows.destroy(kVault);
  EXPECT_EQ(call("vault_status").value, false);
}

TEST(UserVerifier, Outcomes) {
  using A = VerifierAvailability;
  struct Case {
    std::optional<A> availability;
    bool prompt_says;
    bool verified;
    bool prompted;
  };
  // A missing, unconfigured or policy-disabled verifier lets the user through without a prompt,
  // since there is nothing to ask. A busy device or no answer at all refuses, also without a
  // prompt. When it is available, the prompt's answer decides. The refused rows have prompt_says
  // true, so a prompt shown by mistake would turn up as verified.
  const Case cases[] = {
      {A::DeviceNotPresent, false, true, false}, {A::NotConfiguredForUser, false, true, false},
      {A::DisabledByPolicy, false, true, false}, {A::DeviceBusy, true, false, false},
      {A::Available, true, true, true},          {A::Available, false, false, true},
      {std::nullopt, true, false, false},
  };
  for (const Case& c : cases) {
    bool prompted = false;
    std::string prompt;
    UserVerifier v{[&] { return c.availability; },
                   [&](const std::string& p) {
                     prompted = true;
                     prompt = p;
                     return c.prompt_says;
                   }};
    EXPECT_EQ(verify_user(v, kUnlockPrompt), c.verified);
    EXPECT_EQ(prompted, c.prompted);
    if (prompted) {
      EXPECT_EQ(prompt, kUnlockPrompt);
    }
  }
  EXPECT_TRUE(verify_user(system_user_verifier(), kUnlockPrompt)) << "Linux: no device";
}

TEST_F(VaultTest, AFailedVerificationLeavesAnOpenVaultOpen) {
  unlock();
  // Swaps the availability check after the first unlock, so that the second one fails. Failure is
  // a plain false, not a rejection, and must not take away the access already granted.
  host.app.state().get<VaultState>()->verifier.availability = [] {
    return std::optional(VerifierAvailability::DeviceBusy);
  };
  EXPECT_EQ(call("vault_unlock").value, false);
  EXPECT_EQ(call("vault_status").value, true);
}

TEST_F(VaultTest, EveryVaultCommandRefusesTabs) {
  unlock();
  const std::pair<const char*, nlohmann::json> commands[] = {
      {"vault_status", {}},
      {"vault_lock", {}},
      {"vault_unlock", {}},
      {"pw_list", {}},
      {"pw_get", {{"id", "https://a.test|u"}}},
      {"pw_save", {{"origin", "https://a.test"}, {"username", "u"}, {"password", "p"}}},
      {"pw_update", {{"id", "https://a.test|u"}, {"username", "v"}, {"password", "p"}}},
      {"pw_delete", {{"id", "https://a.test|u"}}},
  };
  for (const auto& [name, args] : commands) {
    // An empty pair of braces makes a null JSON value, not an object, so it is replaced here to
    // keep the refusal from being about malformed arguments.
    auto r = host.invoke("content-0-0", name, args.is_null() ? nlohmann::json::object() : args);
    EXPECT_EQ(r.error, kRefusedText) << name;
  }
  EXPECT_EQ(call("vault_status").value, true) << "the refused lock did nothing";
  EXPECT_TRUE(secrets().secrets.empty());
  EXPECT_EQ(stored(), "<none>");
}

nlohmann::json save_args(const std::string& user, const std::string& password) {
  return {{"origin", "https://a.test"}, {"username", user}, {"password", password}};
}

TEST_F(VaultTest, SaveAndUpdateSequences) {
  unlock();
  ASSERT_EQ(call("pw_save", save_args("alice", "un")).value, nullptr);
  ASSERT_EQ(call("pw_save", save_args("alice", "deux")).value, nullptr);
  // The second save with the same origin and username replaces the first, so there is one row. Its
  // id is origin, bar, username, its keys come out in alphabetical order, and the password is not
  // in it.
  EXPECT_EQ(stored(),
            R"([{"id":"https://a.test|alice","origin":"https://a.test","username":"alice"}])");
  EXPECT_EQ(secrets().secrets.at("https://a.test|alice"), "deux");
  ASSERT_EQ(call("pw_save", save_args("bob", "b")).value, nullptr);

  // Same id: only the secret changes, the file's bytes are left alone.
  std::string before = stored();
  EXPECT_EQ(call("pw_update",
                 {{"id", "https://a.test|alice"}, {"username", "alice"}, {"password", "trois"}})
                .value,
            "https://a.test|alice");
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(secrets().secrets.at("https://a.test|alice"), "trois");

  // The new name is trimmed before the comparison: " bob " becomes bob, which is already taken for
  // this origin.
  EXPECT_EQ(error_of("pw_update",
                     {{"id", "https://a.test|alice"}, {"username", " bob "}, {"password", "x"}}),
            "cet identifiant existe déjà pour ce site");
  // The id is unknown as well, so the empty password must be caught before the lookup. The next
  // call has a password and gets the lookup's error.
  EXPECT_EQ(error_of("pw_update", {{"id", "nope|x"}, {"username", "u"}, {"password", ""}}),
            "identifiant et mot de passe obligatoires");
  EXPECT_EQ(error_of("pw_update", {{"id", "nope|x"}, {"username", "u"}, {"password", "p"}}),
            "identifiant introuvable");
  EXPECT_EQ(stored(), before);

  // Rename: trimmed, the old secret goes, the order stays.
  EXPECT_EQ(call("pw_update",
                 {{"id", "https://a.test|alice"}, {"username", "  carol\t"}, {"password", "c"}})
                .value,
            "https://a.test|carol");
  // Renaming changes the id, so the secret moves to a new key. One left under the old id would
  // stay in the store with no row leading to it.
  EXPECT_EQ(secrets().secrets.count("https://a.test|alice"), 0u);
  EXPECT_EQ(secrets().secrets.at("https://a.test|carol"), "c");
  auto list = nlohmann::json::parse(call("pw_list").value.get<std::string>());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "https://a.test|carol");
  EXPECT_EQ(list[0]["username"], "carol");
  EXPECT_EQ(list[1]["id"], "https://a.test|bob");
}

TEST_F(VaultTest, StoreFailuresLeaveTheEarlierState) {
  unlock();
  ASSERT_EQ(call("pw_save", save_args("alice", "un")).value, nullptr);
  std::string before = stored();
  // The prefix marks a store that could not be reached. It picks the first wording and is cut from
  // the message, while other failures get the second wording with their text whole.
  secrets().fail_writes = std::string(platform::kStoreUnreachable) + "no bus";
  EXPECT_EQ(error_of("pw_save", save_args("bob", "b")),
            "Couldn't access platform secure storage: no bus");
  secrets().fail_writes = "the keyring refused";
  EXPECT_EQ(error_of("pw_update",
                     {{"id", "https://a.test|alice"}, {"username", "zoe"}, {"password", "z"}}),
            "Platform secure storage failure: the keyring refused");
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(secrets().secrets.at("https://a.test|alice"), "un");
  // A rename that could not write the new secret must not go on to remove the old one, or the
  // password would be lost in both places.
  EXPECT_TRUE(secrets().removed.empty());

  secrets().fail_writes.reset();
  secrets().fail_reads = "dbus timeout";
  EXPECT_EQ(error_of("pw_get", {{"id", "https://a.test|alice"}}),
            "Platform secure storage failure: dbus timeout");
  secrets().fail_reads.reset();
  secrets().secrets.erase("https://a.test|alice");  // removed outside the program
  EXPECT_EQ(error_of("pw_get", {{"id", "https://a.test|alice"}}),
            "No matching entry found in secure storage");
  // These two bytes are not valid UTF-8 and could not be carried in a JSON reply, so reading them
  // must end in an error.
  secrets().secrets["https://a.test|alice"] = "\xff\xfe";
  EXPECT_EQ(error_of("pw_get", {{"id", "https://a.test|alice"}}),
            "Password cannot be UTF-8 encoded");
}

TEST_F(VaultTest, AFailedIndexWriteKeepsTheOldSecret) {
  unlock();
  ASSERT_EQ(call("pw_save", save_args("alice", "un")).value, nullptr);
  std::string before = stored();
  // A folder in the file's place: the index cannot be replaced.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  // With a child inside, the folder is not empty and cannot simply be replaced by a renamed file.
  std::filesystem::create_directory(file / "keep");
  EXPECT_TRUE(
      call("pw_update", {{"id", "https://a.test|alice"}, {"username", "bob"}, {"password", "b"}})
          .rejected);
  // The old secret may go after the index has been written, not before. The index on disk still
  // names alice here, so removing her secret first would leave a row without a password.
  EXPECT_EQ(secrets().secrets.at("https://a.test|alice"), "un");
  std::filesystem::remove_all(file);
  store(before);
  EXPECT_EQ(call("pw_get", {{"id", "https://a.test|alice"}}).value, "un");
}

TEST_F(VaultTest, NonLoginIdsAreNotTheVaults) {
  unlock();
  // The store also holds secrets that are not logins. This id has no bar, so the vault's commands
  // must treat it as unknown and neither show nor delete it.
  secrets().secrets["kidfilter-pin"] = "1234";
  EXPECT_EQ(error_of("pw_get", {{"id", "kidfilter-pin"}}), "identifiant introuvable");
  EXPECT_EQ(error_of("pw_delete", {{"id", "kidfilter-pin"}}), "identifiant introuvable");
  EXPECT_EQ(secrets().secrets.at("kidfilter-pin"), "1234");
}

TEST_F(VaultTest, DeleteRemovesTheSecretAndRewrites) {
  unlock();
  store(R"([{"id":"https://a.test|x","origin":"https://a.test","username":"x"},7])");
  secrets().secrets["https://b.test|y"] = "y";
  // This id has a secret but no row in the index. Deleting still removes the secret, so a leftover
  // can be cleared.
  ASSERT_EQ(call("pw_delete", {{"id", "https://b.test|y"}}).value, nullptr);
  EXPECT_EQ(secrets().secrets.count("https://b.test|y"), 0u);
  ASSERT_EQ(call("pw_delete", {{"id", "https://a.test|x"}}).value, nullptr);
  // The number 7 is no login row, yet rewriting the file must carry it over.
  EXPECT_EQ(stored(), "[7]");
}

TEST_F(VaultTest, IndexRobustness) {
  unlock();
  struct Case {
    const char* file;
    const char* listed;  // pw_list's reply
  };
  // Text that does not parse, or whose root is not an array, lists as empty. An array is listed
  // whole, with unknown keys, odd elements and duplicates kept and object keys sorted.
  const Case cases[] = {
      {"not json", "[]"},
      {R"({"id":"a|b"})", "[]"},
      {R"([{"username":"u","origin":"o","id":"o|u","extra":[1]}])",
       R"([{"extra":[1],"id":"o|u","origin":"o","username":"u"}])"},
      {R"([{"id":5},"text",null,{"id":"o|u"},{"id":"o|u"}])",
       R"([{"id":5},"text",null,{"id":"o|u"},{"id":"o|u"}])"},
  };
  for (const Case& c : cases) {
    store(c.file);
    EXPECT_EQ(call("pw_list").value, c.listed) << c.file;
  }
  // Duplicates all go with their id; odd elements stay as they were.
  ASSERT_EQ(call("pw_delete", {{"id", "o|u"}}).value, nullptr);
  EXPECT_EQ(stored(), R"([{"id":5},"text",null])");
  // An element with a non-string id never matches: saving appends.
  ASSERT_EQ(call("pw_save", {{"origin", "5"}, {"username", ""}, {"password", "p"}}).value, nullptr);
  // The three odd elements plus the new row make four. The number 5 as an id is not taken for text
  // that begins with 5.
  EXPECT_EQ(nlohmann::json::parse(stored()).size(), 4u);

  // An object as root cannot take a row, so the save starts a new array in its place.
  store(R"({"id":"a|b"})");
  ASSERT_EQ(call("pw_save", save_args("alice", "p")).value, nullptr);
  EXPECT_EQ(stored(),
            R"([{"id":"https://a.test|alice","origin":"https://a.test","username":"alice"}])");
}

TEST_F(VaultTest, AHundredThousandEntries) {
  unlock();
  nlohmann::json big = nlohmann::json::array();
  for (int i = 0; i < 100'000; ++i) {
    big.push_back(
        {{"id", "https://s" + std::to_string(i) + ".test|u"}, {"origin", "o"}, {"username", "u"}});
  }
  store(big.dump());
  // The save has to look through the rows for its id before appending, so its cost must stay
  // bearable at this size.
  ASSERT_EQ(call("pw_save", save_args("alice", "p")).value, nullptr);
  EXPECT_EQ(nlohmann::json::parse(stored()).size(), 100'001u);
}

TEST_F(VaultTest, SizeLimits) {
  unlock();
  std::string astral = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct Case {
    std::string user;
    std::string password;
    const char* error;  // empty: stored
  };
  const std::string ok_user(513 - std::string("https://a.test|").size(), 'u');
  // The password's limit of 2560 is in bytes of UTF-16, so 1280 units. 1278 letters plus the
  // astral character's two units make 1280 and fit; 1279 plus two make 1281, or 2562 bytes, and
  // are refused. Counting characters instead would let that one through.
  const Case cases[] = {
      {"u", std::string(1278, 'p') + astral, ""},
      {"u", std::string(1279, 'p') + astral,
       "Attribute 'password' is longer than platform limit of 2560 chars"},
      {"u", std::string(1280, 'p'), ""},
      {"u", std::string(1281, 'p'),
       "Attribute 'password' is longer than platform limit of 2560 chars"},
      {ok_user, "p", ""},
      {ok_user + "u", "p", "Attribute 'user' is longer than platform limit of 513 chars"},
      {"u", std::string(1'000'000, 'p'),
       "Attribute 'password' is longer than platform limit of 2560 chars"},
  };
  for (const Case& c : cases) {
    auto r = call("pw_save", save_args(c.user, c.password));
    EXPECT_EQ(r.error, c.error) << c.user.size() << " " << c.password.size();
  }
  EXPECT_EQ(nlohmann::json::parse(stored()).size(), 2u) << "only the two fitting ids are listed";
}

TEST_F(VaultTest, TheIndexIsForTheUserAlone) {
  unlock();
  ASSERT_EQ(call("pw_save", save_args("alice", "p")).value, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  // The mask covers the group's and others' bits, so the folder must give them no read, write or
  // search right.
  EXPECT_EQ(st.st_mode & 077, 0u);
  // The quotes are part of the search: a bare p also occurs in the origin, while the password as a
  // JSON value would be "p" in quotes.
  EXPECT_EQ(stored().find("\"p\""), std::string::npos);
}

}  // namespace
}  // namespace qovi::testing
