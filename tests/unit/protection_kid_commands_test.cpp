// The kids-mode switch and its PIN, on the fake back end with an in-memory credential store.
#include <string>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "host_fixture.h"
#include "protection/kid_commands.h"
#include "protection/kid_state.h"
#include "protection/pin_throttle.h"

namespace qovi {
namespace {

using nlohmann::json;

// The third failure in a row locks for 30 s and each further one doubles that: 60, 120, 240, 480.
// The eighth would give 960 s and is cut to the cap of 900. Step 40 shows that a long run of
// failures stays at the cap instead of overflowing.
TEST(PinThrottle, LockoutsDoubleUpToTheCap) {
  struct Step {
    int failure;          // the n-th consecutive failure
    uint64_t locked_for;  // ms, 0 = no lockout
  };
  const Step steps[] = {{1, 0},      {2, 0},      {3, 30000},  {4, 60000},  {5, 120000},
                        {6, 240000}, {7, 480000}, {8, 900000}, {9, 900000}, {40, 900000}};
  PinThrottle t;
  uint64_t now = 1'000'000;
  // Counts the failures recorded so far across the steps, so each step adds just the missing ones;
  // the last adds 31.
  int done = 0;
  for (const Step& s : steps) {
    for (; done < s.failure; ++done) {
      // The jump is longer than the 900,000 ms cap, so every failure falls after the previous
      // lockout has ended.
      now += 10'000'000;
      t.record_attempt(false, now);
    }
    if (s.locked_for == 0) {
      EXPECT_EQ(t.check_lockout(now), std::nullopt) << s.failure;
      continue;
    }
    EXPECT_EQ(t.check_lockout(now),
              "Trop d'essais. Réessayez dans " + std::to_string(s.locked_for / 1000) + " s.")
        << s.failure;
    // The seconds are rounded up, so a single remaining millisecond still reads as 1 s.
    EXPECT_EQ(t.check_lockout(now + s.locked_for - 1), "Trop d'essais. Réessayez dans 1 s.");
    EXPECT_EQ(t.check_lockout(now + s.locked_for), std::nullopt) << "0 ms left lets it through";
  }
  t.record_attempt(true, now);
  t.record_attempt(false, now);
  EXPECT_EQ(t.check_lockout(now), std::nullopt) << "a success clears the count";
}

class KidCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The throttle belongs to the process and not to the host, so failures from an earlier test
    // would carry over. Recording a success clears them.
    kid_pin_throttle().record_attempt(true, 0);
    host.start();
  }
  testing::HostFixture host;

  platform::fake::FakeReply call(const std::string& name, json args = json::object()) {
    return host.invoke("kids", name, std::move(args));
  }
  bool enabled() {
    auto state = host.app.state().get<KidState>();
    // A host without the state object counts as switched off.
    return state && state->enabled();
  }
  std::string saved() { return read_text_file(*kid_config_path(host.app)).value_or("<none>"); }
  std::string pin() {
    auto& s = host.fake.credentials.secrets;
    return s.count("kidfilter-pin") ? s.at("kidfilter-pin") : "<none>";
  }
  size_t changes() {
    size_t n = 0;
    // Each comparison adds 0 or 1, which counts the change events among all events sent.
    for (const auto& e : host.fake.events.all()) n += e.event == "kid-changed";
    return n;
  }
};

TEST_F(KidCommands, FirstEnableNeedsAPinOfFourCharacters) {
  EXPECT_EQ(call("kid_status").value, (json{{"enabled", false}, {"hasPin", false}}));
  // The PIN is trimmed before it is measured: " 123 " leaves three characters and is refused like
  // a missing or null one.
  for (json args : {json::object(), json{{"pin", nullptr}}, json{{"pin", " 123 "}}}) {
    EXPECT_EQ(call("kid_enable", args).error, "Un code PIN d'au moins 4 caractères est requis.");
  }
  EXPECT_FALSE(enabled());
  // Trimming leaves four characters, exactly the minimum, and the trimmed form is what gets
  // stored.
  EXPECT_EQ(call("kid_enable", {{"pin", "  ééàà \n"}}).value, json(nullptr));
  EXPECT_EQ(pin(), "ééàà");
  EXPECT_TRUE(enabled());
  EXPECT_EQ(saved(), "true");
  EXPECT_EQ(changes(), 1U);
  EXPECT_EQ(call("kid_status").value, (json{{"enabled", true}, {"hasPin", true}}));
}

// Once a PIN is stored, enabling neither compares the argument with it nor replaces it.
TEST_F(KidCommands, EnableWithAStoredPinIgnoresTheArgument) {
  host.fake.credentials.secrets["kidfilter-pin"] = "1234";
  EXPECT_EQ(call("kid_enable", {{"pin", "wrong"}}).value, json(nullptr));
  EXPECT_EQ(pin(), "1234");
  EXPECT_TRUE(enabled());
}

TEST_F(KidCommands, StoreErrorsLeaveKidsModeOff) {
  // The PIN is stored before the switch moves, so a failing store leaves the mode off and sends no
  // event.
  host.fake.credentials.fail_writes = "unreachable: no keyring";
  EXPECT_EQ(call("kid_enable", {{"pin", "1234"}}).error, "unreachable: no keyring");
  EXPECT_FALSE(enabled());
  EXPECT_EQ(changes(), 0U);
}

TEST_F(KidCommands, ALongPinGetsTheStoreSizeErrorNeverACutPin) {
  // The store's own message reaches the caller unchanged, and nothing shortened is kept in its
  // place.
  EXPECT_EQ(call("kid_enable", {{"pin", std::string(10000, '7')}}).error,
            "Attribute 'password' is longer than platform limit of 2560 chars");
  EXPECT_EQ(pin(), "<none>");
  EXPECT_FALSE(enabled());
}

TEST_F(KidCommands, DisableNeedsTheRightPinAndTheThrottleHolds) {
  ASSERT_TRUE(call("kid_enable", {{"pin", "Abcd"}}).error.empty());
  // The comparison respects case, so this is the first failure; the third starts the 30 s lockout.
  EXPECT_EQ(call("kid_disable", {{"pin", "abcd"}}).error, "Code PIN incorrect.");
  EXPECT_EQ(call("kid_disable", {{"pin", "0000"}}).error, "Code PIN incorrect.");
  EXPECT_EQ(call("kid_disable", {{"pin", "1111"}}).error, "Code PIN incorrect.");
  // During a lockout even the right PIN is turned away, before it could clear the count.
  EXPECT_EQ(call("kid_disable", {{"pin", "Abcd"}}).error, "Trop d'essais. Réessayez dans 30 s.");
  // 30,000 minus 29,001 leaves 999 ms, shown as 1 s. Changing the PIN goes through the same
  // throttle, so it offers no second set of tries.
  host.fake.os.now += 29'001;
  EXPECT_EQ(call("kid_change_pin", {{"old", "Abcd"}, {"new", "9999"}}).error,
            "Trop d'essais. Réessayez dans 1 s.");
  // Now exactly 30,000 ms have passed and the attempt is let through. Being wrong, it is the
  // fourth failure and locks for 60 s.
  host.fake.os.now += 999;
  EXPECT_EQ(call("kid_disable", {{"pin", "2222"}}).error, "Code PIN incorrect.");
  EXPECT_EQ(call("kid_disable", {{"pin", "Abcd"}}).error, "Trop d'essais. Réessayez dans 60 s.");
  // Attempts refused during the lockout are not counted and do not extend it: after a thousand of
  // them, 60 s are still enough.
  for (int i = 0; i < 1000; ++i) (void)call("kid_disable", {{"pin", "nope"}});
  host.fake.os.now += 60'000;
  EXPECT_TRUE(enabled());
  EXPECT_EQ(call("kid_disable", {{"pin", "  Abcd  "}}).value, json(nullptr));
  EXPECT_FALSE(enabled());
  EXPECT_EQ(saved(), "false");
  EXPECT_EQ(host.fake.events.all().back().payload, json(false));
  // The PIN is checked even though the mode is already off. With four earlier failures still
  // counted, the first wrong PIN here would have started a lockout and the second would get its
  // message.
  EXPECT_EQ(call("kid_disable", {{"pin", "x"}}).error, "Code PIN incorrect.");
  EXPECT_EQ(call("kid_disable", {{"pin", "x"}}).error, "Code PIN incorrect.")
      << "the right PIN cleared the count";
}

TEST_F(KidCommands, OnWithoutAPinCannotBeSwitchedOffUntilANewOneIsSet) {
  ASSERT_TRUE(call("kid_enable", {{"pin", "1234"}}).error.empty());
  // Stands for a PIN lost from the credential store while the mode is on. Disabling and changing
  // then both fail, and enabling again is the way to set a new one.
  host.fake.credentials.secrets.clear();
  EXPECT_EQ(call("kid_disable", {{"pin", "1234"}}).error, "Aucun code PIN enregistré.");
  EXPECT_EQ(call("kid_change_pin", {{"old", "1234"}, {"new", "5678"}}).error,
            "Aucun code PIN enregistré.");
  EXPECT_TRUE(call("kid_enable", {{"pin", "4321"}}).error.empty());
  EXPECT_EQ(pin(), "4321");
}

TEST_F(KidCommands, ChangePin) {
  ASSERT_TRUE(call("kid_enable", {{"pin", "1234"}}).error.empty());
  EXPECT_EQ(call("kid_change_pin", {{"old", "9999"}, {"new", "5678"}}).error,
            "Code PIN actuel incorrect.");
  EXPECT_EQ(call("kid_change_pin", {{"old", "9999"}, {"new", "5678"}}).error,
            "Code PIN actuel incorrect.");
  // The old PIN is checked first and clears the two failures; after that the new one is trimmed to
  // three characters and refused.
  EXPECT_EQ(call("kid_change_pin", {{"old", "1234"}, {"new", " 567 "}}).error,
            "Le nouveau code doit faire au moins 4 caractères.");
  EXPECT_EQ(pin(), "1234");
  EXPECT_EQ(call("kid_change_pin", {{"old", "0"}, {"new", "5678"}}).error,
            "Code PIN actuel incorrect.")
      << "the right old PIN cleared the throttle even though the new one was refused";
  // This success proves the clearing: had the two early failures still counted, the wrong PIN just
  // above would have been the third and locked this call out.
  EXPECT_EQ(call("kid_change_pin", {{"old", "1234"}, {"new", " 5678 "}}).value, json(nullptr));
  EXPECT_EQ(pin(), "5678");
  EXPECT_TRUE(enabled()) << "the switch is untouched";
}

TEST_F(KidCommands, WriteFailureKeepsTheSwitchForTheRunWithoutAnEvent) {
  host.fake.credentials.secrets["kidfilter-pin"] = "1234";
  // Puts a directory with something in it where the config file belongs, so the file cannot be
  // written there.
  std::filesystem::create_directories(*kid_config_path(host.app) / "blocker");
  EXPECT_FALSE(call("kid_enable").error.empty());
  // The switch in memory moves before the file is written, while the event is sent after a
  // successful write, so a failed one leaves the mode on and silent.
  EXPECT_TRUE(enabled());
  EXPECT_EQ(changes(), 0U);
}

TEST_F(KidCommands, KidCheck) {
  EXPECT_EQ(call("kid_check", {{"url", "https://pornhub.com/"}}).value, json(nullptr)) << "off";
  ASSERT_TRUE(call("kid_enable", {{"pin", "1234"}}).error.empty());
  // The www prefix and the trailing dot of the host do not hide it from the check.
  EXPECT_EQ(call("kid_check", {{"url", "https://www.pornhub.com./x"}}).value,
            json("contenu adulte"));
  // An address without a host, a text that is no address and an ordinary site all give null, so
  // null does not mean that the address was valid.
  for (const char* url : {"about:blank", "pas une adresse", "https://example.org/"}) {
    EXPECT_EQ(call("kid_check", {{"url", url}}).value, json(nullptr)) << url;
  }
}

TEST_F(KidCommands, TabsAreRefusedAndChangeNothing) {
  host.fake.credentials.secrets["kidfilter-pin"] = "1234";
  for (const char* name :
       {"kid_enable", "kid_disable", "kid_status", "kid_change_pin", "kid_check"}) {
    // One object carries every field the five commands take, so none of them can fail for a
    // missing argument before the caller is judged.
    json args = {{"pin", "1234"}, {"old", "1234"}, {"new", "5678"}, {"url", "https://a.example/"}};
    EXPECT_EQ(host.invoke("content-0-1", name, args).error,
              "Action non autorisée depuis une page web.")
        << name;
  }
  EXPECT_FALSE(enabled());
  EXPECT_EQ(pin(), "1234");
}

TEST(KidStateAtStart, SavedSwitchIsTrueOnlyForTheExactText) {
  // Surrounding whitespace is accepted, but other spellings and JSON objects leave the mode off.
  for (auto [text, on] : {std::pair{"true", true},
                          {" true\n", true},
                          {"TRUE", false},
                          {"{\"on\":true}", false},
                          {"", false}}) {
    kid_pin_throttle().record_attempt(true, 0);
    testing::HostFixture host;
    // The file is written before start, so the test creates the data folder itself.
    std::filesystem::create_directories(*host.fake.os.data_dir);
    ASSERT_TRUE(write_file_atomic(*host.fake.os.data_dir / "kidfilter.json", text).ok());
    host.start();
    auto state = host.app.state().get<KidState>();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->enabled(), on) << text;
    // Start-up creates this folder whether the saved switch is on or off.
    EXPECT_TRUE(std::filesystem::is_directory(*host.fake.os.data_dir / "kidfilter"));
  }
}

}  // namespace
}  // namespace qovi
