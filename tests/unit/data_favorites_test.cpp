// Favourites and history in favorites.json and history.json, through their commands.
#include <gtest/gtest.h>

#include "app/file_io.h"
#include "data/favorites.h"
#include "data/history.h"
#include "data_file_fixture.h"

namespace qovi {
namespace {

using nlohmann::json;

using History = testing::DataFileTest<history_path>;
using Favorites = testing::DataFileTest<favorites_path>;

// Gives the exact text history.json should hold. nlohmann sorts object keys and dump() adds no
// spaces, so visits({{5, "A"}}) is [{"ts":5,"url":"A"}].
std::string visits(std::initializer_list<std::pair<int, const char*>> list) {
  // Made an array from the start: a default json is null, and an empty list would then dump as
  // "null" instead of "[]".
  json out = json::array();
  for (const auto& [ts, url] : list) out.push_back({{"ts", ts}, {"url", url}});
  return out.dump();
}

TEST_F(History, AddTable) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // none: no file
    std::vector<const char*> urls;
    std::string after;
  };
  const Case cases[] = {
      {"no file", std::nullopt, {"A"}, visits({{5, "A"}})},
      {"direct repeat kept once", std::nullopt, {"A", "A"}, visits({{5, "A"}})},
      {"repeat after another kept",
       std::nullopt,
       {"A", "B", "A"},
       visits({{5, "A"}, {5, "B"}, {5, "A"}})},
      {"repeat of the stored last", visits({{1, "A"}}), {"A"}, visits({{1, "A"}})},
      {"an object is replaced", R"({"ts":1,"url":"A"})", {"A"}, visits({{5, "A"}})},
      {"garbage is replaced", "\xff{[", {"B"}, visits({{5, "B"}})},
      {"empty file", "", {"B"}, visits({{5, "B"}})},
      {"odd elements kept, not a repeat",
       R"([7,{"url":3}])",
       {"3"},
       R"([7,{"url":3},{"ts":5,"url":"3"}])"},
      {"new address, even with other forms",
       R"([{"url":"a"}])",
       {"A"},
       R"([{"url":"a"},{"ts":5,"url":"A"}])"},
  };
  // The host and the file are shared by all rows, so each row first removes what the one before it
  // left.
  for (const auto& c : cases) {
    std::filesystem::remove(file);
    if (c.before) store(*c.before);
    // With the clock at 5, a stored entry that still shows ts 1 proves that a direct repeat leaves
    // the old visit alone instead of refreshing its time.
    host.fake.os.now = 5;
    for (const char* url : c.urls) {
      EXPECT_TRUE(host.invoke("chrome-0", "history_add", {{"url", url}}).error.empty()) << c.what;
    }
    EXPECT_EQ(stored(), c.after) << c.what;
  }
}

TEST_F(History, CapKeepsTheNewestInOrder) {
  std::string text = "[]";
  // Fills the list in memory, with i as both address number and time, so the full list reaches the
  // file in a single store().
  for (uint64_t i = 0; i < kMaxHistory; ++i) {
    text = *append_visit(text, "u" + std::to_string(i), i);
  }
  EXPECT_EQ(json::parse(text).size(), kMaxHistory);
  store(text);
  host.fake.os.now = 99999;
  EXPECT_TRUE(host.invoke("chrome-0", "history_add", {{"url", "last"}}).error.empty());
  json list = json::parse(stored());
  ASSERT_EQ(list.size(), kMaxHistory);
  EXPECT_EQ(list.front()["url"], "u1");
  // One visit over the cap pushes out u0 alone. The list then runs u1 to u1999 and "last", so
  // u1999 is next to the end and the cap must be 2000.
  EXPECT_EQ(list[kMaxHistory - 2]["url"], "u1999");
  EXPECT_EQ(list.back().dump(), R"({"ts":99999,"url":"last"})");
}

TEST_F(History, DeepNestingIsRefusedAndKept) {
  const std::string deep = "[" + std::string(100000, '[') + std::string(100000, ']') + "]";
  store(deep);
  // Garbage is replaced in AddTable, but text nested this deep gives an error and the file keeps
  // every byte.
  EXPECT_EQ(host.invoke("chrome-0", "history_add", {{"url", "A"}}).error,
            "historique illisible (imbrication trop profonde), laissé tel quel");
  EXPECT_EQ(stored(), deep);
  // Brackets inside addresses are text, not nesting.
  const std::string brackets = R"([{"ts":1,"url":")" + std::string(5000, '[') + R"(\"["}])";
  // The address also holds an escaped quote and one more bracket, so a depth check that took the
  // escaped quote for the end of the string would misread the rest.
  store(brackets);
  host.fake.os.now = 5;
  EXPECT_TRUE(host.invoke("chrome-0", "history_add", {{"url", "A"}}).error.empty());
  EXPECT_EQ(json::parse(stored()).size(), 2u) << stored().substr(0, 80);
}

TEST_F(History, ClockBeforeTheEpochIsZero) {
  host.fake.os.now = -40;
  host.invoke("chrome-0", "history_add", {{"url", "A"}});
  EXPECT_EQ(stored(), visits({{0, "A"}}));
}

TEST_F(History, LoadAndClear) {
  EXPECT_EQ(host.invoke("chrome-0", "load_history").value, "[]") << "no file";
  // The trailing space must come back too: the load returns the stored text, not a parsed and
  // rewritten copy.
  store("[{\"ts\":1,\"url\":\"x\"}] ");
  EXPECT_EQ(host.invoke("history", "load_history").value, "[{\"ts\":1,\"url\":\"x\"}] ");
  EXPECT_TRUE(host.invoke("history", "clear_history").error.empty());
  EXPECT_EQ(stored(), "[]");
  EXPECT_EQ(host.invoke("history", "load_history").value, "[]");
}

TEST_F(Favorites, SavedAndLoadedByteForByte) {
  const std::string texts[] = {
      R"([{"type":"link","url":"https://a.fr/","title":"A \u00e9"}])",
      "not json at all {",
      "  [ ]\n",
      "[{\"title\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}]",
  };
  for (const auto& text : texts) {
    EXPECT_TRUE(host.invoke("chrome-0", "save_favorites", {{"data", text}}).error.empty());
    EXPECT_EQ(stored(), text);
    EXPECT_EQ(host.invoke("manager", "load_favorites").value, text);
  }
}

TEST_F(Favorites, NotUtf8LoadsEmpty) {
  // In order: a byte UTF-8 never uses, an overlong slash, a surrogate half, a three-byte sequence
  // cut short, and a code point above U+10FFFF.
  const char* bad[] = {"[\"\xff\"]", "[\"\xc0\xaf\"]", "[\"\xed\xa0\x80\"]", "[\"\xe2\x82\"]",
                       "[\"\xf4\x90\x80\x80\"]"};
  for (const char* text : bad) {
    store(text);
    EXPECT_EQ(host.invoke("chrome-0", "load_favorites").value, "[]") << text;
    EXPECT_EQ(stored(), text) << "the file is left as it was";
  }
  EXPECT_EQ(host.invoke("chrome-0", "load_favorites").value, "[]");
  // Valid sequences of two, three and four bytes, so the check must not refuse non-ASCII text as
  // such.
  store("[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"]");
  EXPECT_EQ(host.invoke("chrome-0", "load_favorites").value, stored());
}

TEST_F(History, NotUtf8LoadsEmpty) {
  store("[{\"ts\":1,\"url\":\"\xff\"}]");
  EXPECT_EQ(host.invoke("chrome-0", "load_history").value, "[]");
  // The next visit keeps the old entries, their bad bytes replaced.
  host.fake.os.now = 2;
  host.invoke("chrome-0", "history_add", {{"url", "B"}});
  // The lone \xff becomes U+FFFD, written EF BF BD, so the old visit survives with its time.
  EXPECT_EQ(stored(), "[{\"ts\":1,\"url\":\"\xef\xbf\xbd\"},{\"ts\":2,\"url\":\"B\"}]");
}

TEST_F(Favorites, TabsAreRefusedButMayReportVisits) {
  store("[1]");
  for (const char* name : {"load_favorites", "save_favorites", "load_history", "clear_history"}) {
    auto reply = host.invoke("content-0-0", name, {{"data", "[]"}});
    EXPECT_EQ(reply.error, "Action non autorisée depuis une page web.") << name;
  }
  EXPECT_EQ(stored(), "[1]");
  // This visit goes to the history file, while `file` here is the favourites file.
  EXPECT_TRUE(host.invoke("content-0-0", "history_add", {{"url", "A"}}).error.empty());
}

TEST_F(Favorites, PathAndWriteErrorsAreTheReply) {
  // Without a data folder the path lookup itself fails. Passing both "data" and "url" lets one
  // call serve all five commands.
  host.fake.os.data_dir.reset();
  for (const char* name :
       {"load_favorites", "save_favorites", "load_history", "clear_history", "history_add"}) {
    auto reply = host.invoke("chrome-0", name, {{"data", "[]"}, {"url", "A"}});
    EXPECT_EQ(reply.error, "unknown path") << name;
  }
}

TEST_F(Favorites, WriteErrorIsTheReply) {
  // Writing over a folder fails, so the save must report an error, while the load still answers
  // with an empty list.
  std::filesystem::create_directory(file);  // a folder where the file should be
  EXPECT_FALSE(host.invoke("chrome-0", "save_favorites", {{"data", "[]"}}).error.empty());
  EXPECT_EQ(host.invoke("chrome-0", "load_favorites").value, "[]");
  auto hist = *history_path(host.app);
  std::filesystem::create_directory(hist);
  EXPECT_FALSE(host.invoke("chrome-0", "history_add", {{"url", "A"}}).error.empty());
  EXPECT_FALSE(host.invoke("chrome-0", "clear_history").error.empty());
}

}  // namespace
}  // namespace qovi
