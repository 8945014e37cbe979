// Screen time in usage.json: adding, capping and erasing days, and the commands around them.
#include <gtest/gtest.h>

#include "app/file_io.h"
#include "data/usage.h"
#include "data_file_fixture.h"

namespace qovi {
namespace {

using nlohmann::json;
using testing::HostFixture;

// Arguments as the bridge decodes them from a page's text.
json wire(const char* text) {
  // Parsing text gives 60000 the unsigned number type of nlohmann json, where a C++ int literal
  // would give the signed one. Malformed text throws and fails the test.
  return json::parse(text);
}

using Usage = testing::DataFileTest<usage_path>;

// Stored counts that are not whole non-negative numbers count as zero, so "12" plus 3 gives 3. At
// the top of the range the sum stays at 18446744073709551615, where plain unsigned addition of 10
// would wrap to 9. A day whose deltas are all dropped is still created, as an empty object.
TEST_F(Usage, AddTable) {
  struct Case {
    const char* what;
    const char* before;  // nullptr: no file
    const char* day;
    std::map<std::string, uint64_t> deltas;
    const char* after;
  };
  const Case cases[] = {
      {"first write", nullptr, "2026-12-27", {{"a.fr", 1500}}, R"({"2026-12-27":{"a.fr":1500}})"},
      {"adds up",
       R"({"2026-12-27":{"a.fr":1500}})",
       "2026-12-27",
       {{"a.fr", 500}, {"b.fr", 1}},
       R"({"2026-12-27":{"a.fr":2000,"b.fr":1}})"},
      {"empty host and zero dropped, new day kept",
       R"({})",
       "2026-12-28",
       {{"", 5}, {"a.fr", 0}},
       R"({"2026-12-28":{}})"},
      {"string and negative stored values restart",
       R"({"d":{"a":"12","b":-40,"c":1.5}})",
       "d",
       {{"a", 3}, {"b", 4}, {"c", 5}},
       R"({"d":{"a":3,"b":4,"c":5}})"},
      {"a day that is not an object is left",
       R"({"d":[1],"e":{}})",
       "d",
       {{"a", 3}},
       R"({"d":[1],"e":{}})"},
      {"unparsable file starts again", "not json", "d", {{"a", 3}}, R"({"d":{"a":3}})"},
      {"an array file starts again", "[1,2]", "d", {{"a", 3}}, R"({"d":{"a":3}})"},
      {"other days untouched",
       R"({"a":{"x":1},"z":{"y":2}})",
       "m",
       {{"h", 7}},
       R"({"a":{"x":1},"m":{"h":7},"z":{"y":2}})"},
      {"no overflow past the largest count",
       R"({"d":{"a":18446744073709551615}})",
       "d",
       {{"a", 10}},
       R"({"d":{"a":18446744073709551615}})"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(file);
    if (c.before) store(c.before);
    ASSERT_TRUE(usage_add(file, c.day, c.deltas).ok()) << c.what;
    // The exact text can be compared because nlohmann json writes object keys in sorted order and
    // without spaces.
    EXPECT_EQ(stored(), c.after) << c.what;
  }
}

TEST_F(Usage, EmptyDayOrDeltasTouchNothing) {
  // This text is not JSON, so a call that read and rewrote the file would replace it with a new
  // object. Finding it intact shows that both calls return before any write.
  store("kept as it is");
  ASSERT_TRUE(usage_add(file, "", {{"a", 1}}).ok());
  ASSERT_TRUE(usage_add(file, "d", {}).ok());
  EXPECT_EQ(stored(), "kept as it is");
}

TEST_F(Usage, TheNinetySixthDayDropsTheSmallestKey) {
  json usage = json::object();
  for (int d = 1; d <= 95; ++d) {
    char key[16];
    // Months of 28 days keep each key a real date: day 29 becomes 2026-02-01 and day 95 becomes
    // 2026-04-11. The zero padding makes text order the same as date order, which is what lets the
    // smallest key stand for the oldest day.
    std::snprintf(key, sizeof key, "2026-%02d-%02d", 1 + (d - 1) / 28, 1 + (d - 1) % 28);
    usage[key] = {{"a.fr", d}};
  }
  store(usage.dump());
  ASSERT_TRUE(usage_add(file, "2026-12-27", {{"a.fr", 1}}).ok());
  json after = json::parse(stored());
  // The new day is in and exactly one old day is out: the count is back at the cap, the first date
  // is gone and the second remains.
  EXPECT_EQ(after.size(), kUsageMaxDays);
  EXPECT_FALSE(after.contains("2026-01-01"));
  EXPECT_TRUE(after.contains("2026-01-02"));
  EXPECT_TRUE(after.contains("2026-12-27"));
}

TEST_F(Usage, ResetForms) {
  const char* week = R"({"a":{"x":1},"b":{"y":2},"c":{}})";
  struct Case {
    const char* what;
    const char* before;
    // No list and an empty list are opposites: std::nullopt erases every day, while an empty
    // vector changes nothing and does not even repair an unreadable file.
    std::optional<std::vector<std::string>> days;
    const char* after;
  };
  const Case cases[] = {
      {"all", week, std::nullopt, "{}"},
      {"all, over an unreadable file", "garbage", std::nullopt, "{}"},
      {"empty list leaves the file", "garbage", std::vector<std::string>{}, "garbage"},
      {"listed keys go, absent ones are ignored", week, std::vector<std::string>{"a", "c", "zz"},
       R"({"b":{"y":2}})"},
      {"unparsable file starts again", "garbage", std::vector<std::string>{"a"}, "{}"},
  };
  for (const Case& c : cases) {
    store(c.before);
    ASSERT_TRUE(usage_reset(file, c.days).ok()) << c.what;
    EXPECT_EQ(stored(), c.after) << c.what;
  }
}

TEST_F(Usage, CommandsThroughTheDispatcher) {
  host.start();
  auto loaded = host.invoke("chrome-0", "load_usage");
  EXPECT_EQ(loaded.value, "{}");
  auto added =
      host.invoke("chrome-0", "usage_add", wire(R"({"day":"2026-12-27","deltas":{"a.fr":60000}})"));
  ASSERT_TRUE(added.error.empty()) << added.error;
  // The time was added from the chrome and is read back from the usage page, so both callers work
  // on the same file.
  EXPECT_EQ(host.invoke("usage", "load_usage").value, R"({"2026-12-27":{"a.fr":60000}})");
  // The loader gives the text unchanged, also when it does not parse.
  store("{broken");
  EXPECT_EQ(host.invoke("usage", "load_usage").value, "{broken");
  // A null days value arrives as the "erase everything" form, which also replaces the broken text
  // stored above.
  EXPECT_TRUE(host.invoke("usage", "usage_reset", {{"days", nullptr}}).error.empty());
  EXPECT_EQ(stored(), "{}");
}

TEST_F(Usage, BadDeltasAndTabsAreRefused) {
  host.start();
  store("{}");
  const char* bad[] = {
      R"({"day":"d","deltas":{"a":-5}})",   R"({"day":"d","deltas":{"a":1.5}})",
      R"({"day":"d","deltas":{"a":"10"}})", R"({"day":"d","deltas":[1]})",
      R"({"day":7,"deltas":{"a":1}})",
  };
  for (const char* args : bad) {
    // The chrome may call this command, as the test above shows, so a refusal here comes from the
    // one wrongly typed field in each line.
    auto reply = host.invoke("chrome-0", "usage_add", wire(args));
    EXPECT_FALSE(reply.error.empty()) << args;
  }
  // The arguments carry the fields of all these commands at once, so the refusal depends on the
  // caller being a tab and not on a missing field.
  for (const char* name : {"load_usage", "usage_add", "usage_reset", "load_sites"}) {
    auto reply =
        host.invoke("content-0-0", name, wire(R"({"day":"d","deltas":{"a":1},"days":null})"));
    EXPECT_EQ(reply.error, "Action non autorisée depuis une page web.") << name;
  }
  // Neither the malformed calls nor the tab's reset left a trace in the file.
  EXPECT_EQ(stored(), "{}");
}

TEST_F(Usage, PathErrorIsTheReply) {
  host.start();
  // The directory is taken away after the start, so it is the commands themselves that meet the
  // missing path, for reading and for writing.
  host.fake.os.data_dir.reset();
  EXPECT_EQ(host.invoke("chrome-0", "load_usage").error, "unknown path");
  EXPECT_EQ(host.invoke("chrome-0", "usage_add", wire(R"({"day":"d","deltas":{"a":1}})")).error,
            "unknown path");
}

TEST_F(Usage, WriteErrorIsTheReply) {
  host.start();
  std::filesystem::create_directory(file);  // a folder where the file should be
  auto reply = host.invoke("chrome-0", "usage_add", wire(R"({"day":"d","deltas":{"a":1}})"));
  // Only the presence of an error is checked, since its words may depend on the system.
  EXPECT_FALSE(reply.error.empty());
}

}  // namespace
}  // namespace qovi
