// Decoding, refusals and replies of page commands.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "app/arg_decoder.h"
#include "app/dispatcher.h"
#include "host_fixture.h"

namespace qovi {
namespace {

using nlohmann::json;
using testing::HostFixture;

// Sends page commands through the dispatcher of a started HostFixture and checks the reply each
// call gets. The table-driven cases pin exact error texts for bad arguments, refused callers and
// unknown names. The ArgDecoding tests call decode_args directly, without a host, for nullable and
// unsigned types. The last tests cover when a reply arrives: a main command has answered by the
// time the bridge returns, a task only after the runtime is drained, and a body that throws must
// still give exactly one error reply.
struct DecodeCase {
  const char* what;
  const char* command;
  const char* caller;
  const char* args;
  bool rejected;
  const char* error;  // when rejected
};

class DispatchTable : public ::testing::TestWithParam<DecodeCase> {};

// Every row gets a fresh host, so a tab created or closed by one row cannot change the outcome of
// another. The reply count is checked apart from done, because a command that answered twice would
// also look done.
TEST_P(DispatchTable, RepliesAsThePageExpects) {
  const DecodeCase& c = GetParam();
  HostFixture host;
  host.start();
  // The arguments are kept as JSON text and parsed here, because the parser keeps integers and
  // floating-point numbers apart: 2 and 1.5 reach the decoder as different types, which several
  // rows depend on.
  auto reply = host.invoke(c.caller, c.command, json::parse(c.args));
  ASSERT_TRUE(reply.done) << c.what;
  EXPECT_EQ(reply.replies, 1) << c.what;
  EXPECT_EQ(reply.rejected, c.rejected) << c.what << ": " << reply.error;
  // Accepted rows carry an empty error that is not compared.
  if (c.rejected) {
    EXPECT_EQ(reply.error, c.error) << c.what;
  }
}

// Pairs of rows fix the order of the checks. save_theme called from a tab without its data reports
// the missing key, so arguments are decoded before the caller is judged; load_theme needs no
// arguments, so the same tab gets the refusal. The tab_create row shows that a task reports a bad
// argument with the same text as a main command. Names are matched exactly: a capital letter or a
// trailing space makes a command unknown.
INSTANTIATE_TEST_SUITE_P(
    Commands, DispatchTable,
    ::testing::Values(
        DecodeCase{"missing key", "tab_reload", "chrome-0", R"({"win":0})", true,
                   "invalid args `id` for command `tab_reload`: command tab_reload missing "
                   "required key id"},
        DecodeCase{"first bad key wins", "tab_reload", "chrome-0", R"({"win":"0","id":0})", true,
                   "invalid args `win` for command `tab_reload`: invalid type: string \"0\", "
                   "expected i64"},
        DecodeCase{"fraction is no integer", "tab_reload", "chrome-0", R"({"win":0,"id":1.5})",
                   true,
                   "invalid args `id` for command `tab_reload`: invalid type: floating point "
                   "`1.5`, expected i64"},
        DecodeCase{"integer is a number", "tab_zoom", "chrome-0", R"({"win":0,"id":0,"factor":2})",
                   false, ""},
        DecodeCase{"negative integers are accepted", "tab_close", "chrome-0",
                   R"({"win":-1,"id":-7})", false, ""},
        DecodeCase{"unknown keys are ignored", "tab_close", "chrome-0",
                   R"({"win":0,"id":3,"extra":true})", false, ""},
        DecodeCase{"refusal after decoding", "save_theme", "content-0-0", R"({})", true,
                   "invalid args `data` for command `save_theme`: command save_theme missing "
                   "required key data"},
        DecodeCase{"tab refused", "load_theme", "content-0-0", R"({})", true,
                   "Action non autorisée depuis une page web."},
        DecodeCase{"short label is no tab", "load_theme", "content", R"({})", false, ""},
        DecodeCase{"tab may use open commands", "my_win", "content-0-0", R"({})", false, ""},
        DecodeCase{"unknown name", "Tab_reload", "chrome-0", R"({})", true,
                   "Command Tab_reload not found"},
        DecodeCase{"name with a space", "tab_reload ", "chrome-0", R"({})", true,
                   "Command tab_reload  not found"},
        DecodeCase{"task decodes inside the task", "tab_create", "chrome-0",
                   R"({"win":0,"id":"x","url":"https://a.test/"})", true,
                   "invalid args `id` for command `tab_create`: invalid type: string \"x\", "
                   "expected i64"}),
    [](const ::testing::TestParamInfo<DecodeCase>& param_info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name and requires
      // names to be unique, so "missing key" becomes missing_key. Two descriptions that differ
      // only in punctuation would collide.
      std::string name = param_info.param.what;
      for (char& ch : name) {
        // The cast is needed because isalnum is undefined for negative char values, which
        // non-ASCII bytes can have.
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(ArgDecoding, NullableTypesAndUnsignedValues) {
  // The body stays empty because decode_args only reads the key list.
  Command c{"cmd",
            {arg::text_or_null("pin"), arg::unsigned_int("index"), arg::unsigned_map("deltas"),
             arg::text_list_or_null("days")},
            Runs::Main,
            any_caller,
            {}};
  // The index is 2^64 - 1, the largest unsigned 64-bit value, which a detour through a signed
  // integer would lose. pin is null and days is absent; both must read as no value.
  auto ok = decode_args(c, json::parse(R"({"pin":null,"index":18446744073709551615,
                                            "deltas":{"a.test":5}})"));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_FALSE(ok->text_or_null("pin"));
  EXPECT_EQ(ok->unsigned_int("index"), 18446744073709551615ull);
  EXPECT_EQ(ok->unsigned_map("deltas").at("a.test"), 5u);
  EXPECT_FALSE(ok->text_list_or_null("days"));

  // Leaving out pin here is no error as it is nullable, so the message is about the sign of index.
  auto negative = decode_args(c, json::parse(R"({"index":-1,"deltas":{}})"));
  ASSERT_FALSE(negative.ok());
  EXPECT_EQ(negative.error(),
            "invalid args `index` for command `cmd`: invalid value: integer `-1`, expected u64");

  // A bad value inside the map is reported under the argument's key, deltas, and not under the
  // entry's own key, a.
  auto bad_map = decode_args(c, json::parse(R"({"index":1,"deltas":{"a":1.5}})"));
  ASSERT_FALSE(bad_map.ok());
  EXPECT_EQ(bad_map.error(),
            "invalid args `deltas` for command `cmd`: invalid type: floating point `1.5`, "
            "expected u64");
}

TEST(ArgDecoding, ArgumentsThatAreNoObjectReadAsNone) {
  Command c{"cmd", {arg::text_or_null("pin")}, Runs::Main, any_caller, {}};
  // An array has no keys, so the nullable pin reads as absent instead of the whole call failing on
  // its type.
  auto decoded = decode_args(c, json::array());
  ASSERT_TRUE(decoded.ok());
  EXPECT_FALSE(decoded->text_or_null("pin"));
}

TEST(Dispatch, TaskRepliesOnceWhenItEnds) {
  HostFixture host;
  host.start();
  // Calls the bridge directly and keeps the shared reply, so that it can be looked at both before
  // and after the drain.
  auto reply = host.fake.bridge.invoke("chrome-0", "tab_create",
                                       {{"win", 0}, {"id", 1}, {"url", "https://a.test/"}});
  EXPECT_FALSE(reply->done) << "a task answers only when it has run";
  host.fake.runtime.drain();
  EXPECT_TRUE(reply->done);
  EXPECT_EQ(reply->replies, 1);
  EXPECT_FALSE(reply->rejected) << reply->error;
}

TEST(Dispatch, MainCommandRepliesBeforeReturning) {
  HostFixture host;
  host.start();
  // There is no drain before the check, so the reply must already be filled in when invoke
  // returns. The value 3 comes from the caller's label, chrome-3.
  auto reply = host.fake.bridge.invoke("chrome-3", "my_win");
  ASSERT_TRUE(reply->done);
  EXPECT_EQ(reply->value, json(3));
}

// Bodies that throw, as a bug or an exhausted heap would, with a secret in their arguments.
TEST(Dispatch, AThrowingBodyAnswersAnErrorAndTheBrowserGoesOn) {
  struct Case {
    const char* what;
    Runs runs;
    // Receives the decoded pin so that the thrown object itself can carry the secret.
    std::function<void(const std::string&)> raise;
    // The only part of the log line that varies: a fixed category, with neither the exception's
    // text nor the arguments.
    const char* logged;
  };
  // Three kinds of throw, each run as a main command and as a task. std::bad_alloc is itself a
  // std::exception, so its rows pass only if it is told apart from the general case. An int and a
  // std::string are not, and need a catch-all.
  const Case cases[] = {
      {"std exception, main", Runs::Main,
       [](const std::string& secret) { throw std::runtime_error("bad " + secret); }, "exception"},
      {"std exception, task", Runs::Task,
       [](const std::string& secret) { throw std::invalid_argument(secret); }, "exception"},
      {"out of memory, main", Runs::Main, [](const std::string&) { throw std::bad_alloc(); },
       "mémoire épuisée"},
      {"out of memory, task", Runs::Task, [](const std::string&) { throw std::bad_alloc(); },
       "mémoire épuisée"},
      {"no std exception, main", Runs::Main, [](const std::string&) { throw 42; },
       "exception inconnue"},
      {"no std exception, task", Runs::Task, [](const std::string& secret) { throw secret; },
       "exception inconnue"},
  };
  for (const Case& c : cases) {
    HostFixture host;
    host.start();
    // Capturing c by reference is sound because the case outlives the host, which is destroyed at
    // the end of each round.
    Body body = [&c](CallContext&, const Args& args) -> Reply {
      c.raise(args.text("pin"));
      return json(nullptr);
    };
    // The command is added after start(), so the dispatcher has to see later additions to
    // host.table.
    if (c.runs == Runs::Main) {
      host.table.main("boom", {arg::text("pin")}, any_caller, body);
    } else {
      host.table.task("boom", {arg::text("pin")}, any_caller, body);
    }
    ::testing::internal::CaptureStderr();
    auto reply = host.invoke("chrome-0", "boom", {{"pin", "s3cr3t-1234"}});
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reply.done) << c.what;
    EXPECT_EQ(reply.replies, 1) << c.what;
    EXPECT_TRUE(reply.rejected) << c.what;
    EXPECT_EQ(reply.error, kInternalErrorText) << c.what;
    // The whole captured text is compared, so a second line or any added detail fails too. The
    // first row expects "[QOVI] commande boom : exception" and a newline.
    EXPECT_EQ(log, std::string("[QOVI] commande boom : ") + c.logged + "\n") << c.what;
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << c.what;

    // No exit status may be set, and the same host must then still answer an ordinary command.
    EXPECT_FALSE(host.fake.runtime.exit_status()) << c.what;
    auto after = host.invoke("chrome-3", "my_win");
    EXPECT_EQ(after.value, json(3)) << c.what << ": the next command still runs";
  }
}

}  // namespace
}  // namespace qovi
