// Kids mode's host check, list parsing and list freshness.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "protection/kid_lists.h"
#include "protection/kid_seeds.h"
#include "protection/kid_state.h"

namespace qovi {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// Starts from the built-in seeds and adds names that overlap on purpose. parent.example is
// violence while child.parent.example is gambling, so the order in which suffixes are tried shows
// in the answer. both.example and all.example each sit in two sets, so the order of the categories
// shows too.
KidState kids_on() {
  KidLists lists;
  seed_kid_lists(lists);
  lists.adult.insert("adult.example");
  lists.violence.insert("parent.example");
  lists.gambling.insert("child.parent.example");
  lists.violence.insert("both.example");
  lists.gambling.insert("both.example");
  lists.adult.insert("all.example");
  lists.gambling.insert("all.example");
  return KidState(std::move(lists), true);
}

struct HostCase {
  const char* name;
  const char* host;
  std::optional<std::string> category;
};

TEST(KidCheckHost, Table) {
  const std::optional<std::string> none;
  const HostCase cases[] = {
      {"ordinary host", "wikipedia.org", none},
      {"empty host", "", none},
      {"only www.", "www.", none},
      {"seed domain", "pornhub.com", "contenu adulte"},
      {"host under a listed domain", "videos.adult.example", "contenu adulte"},
      {"www. twice and upper case", "WWW.www.Adult.Example", "contenu adulte"},
      {"one trailing dot", "adult.example.", "contenu adulte"},
      {"longer suffix wins", "a.child.parent.example", "jeux d'argent"},
      {"parent domain alone", "other.parent.example", "violence"},
      {"violence over gambling", "both.example", "violence"},
      {"adult over gambling", "all.example", "contenu adulte"},
      {"gambling seed", "www.betclic.fr", "jeux d'argent"},
      {"unfiltered search", "yandex.ru", "moteur de recherche sans filtre adulte"},
      {"unfiltered search sub", "www.startpage.com", "moteur de recherche sans filtre adulte"},
      {"town names pass", "mairie-pornichet.fr", none},
      {"other town passes", "pornic.fr", none},
      {"substring elsewhere", "superpornsite.net", "contenu adulte"},
      {"substring after the town", "pornichetporn.fr", "contenu adulte"},
      {"substring in one label", "xxx", "contenu adulte"},
      {"word inside a longer run passes", "essex.gov.uk", none},
      {"word between hyphens", "free-sex-chat.org", "contenu adulte"},
      {"word between digits", "24sex7.com", "contenu adulte"},
      {"word split by a non-ASCII letter", "séxe.fr", none},
      {"single label word", "milf", "contenu adulte"},
      {"single label not listed", "localhost", none},
  };
  const KidState state = kids_on();
  for (const HostCase& c : cases) {
    EXPECT_EQ(kid_check_host(state, c.host), c.category) << c.name;
  }
}

TEST(KidCheckHost, OffAnswersNothing) {
  KidState state = kids_on();
  state.set_enabled(false);
  // One host for each way of being caught: a seed, an unfiltered search engine, a word between
  // hyphens and a substring. The switch has to win over all four.
  for (const char* host : {"pornhub.com", "yandex.ru", "free-sex.org", "xxx"}) {
    EXPECT_EQ(kid_check_host(state, host), std::nullopt) << host;
  }
}

// One leading label is dropped at a time, longest first, and the walk stops at two labels so that
// a bare ending such as "d" is never a candidate. A single label therefore gives no suffix.
TEST(KidCheckHost, SuffixesRunFromTheWholeHostToTheLastTwoLabels) {
  EXPECT_EQ(host_suffixes("a.b.c.d"), (std::vector<std::string>{"a.b.c.d", "b.c.d", "c.d"}));
  EXPECT_TRUE(host_suffixes("single").empty());
}

TEST(KidLists, ParsesHostsFilesAndDomainLines) {
  HostSet set;
  parse_kid_list(
      "# comment\r\n"
      "0.0.0.0 first.example\r\n"
      "127.0.0.1\t.www.Second.Example  # trailing\n"
      "0.0.0.0\n"
      "   \n"
      "WWW.Third.Example\n"
      "www.www.fourth.example\n"
      "localhost\n"
      "127.0.0.1 localhost\n"
      "...dots.example\n"
      "plain.example",
      set);
  EXPECT_EQ(set, (HostSet{"first.example", "second.example", "www.third.example", "fourth.example",
                          "dots.example", "plain.example"}));
}

TEST(KidLists, HostileTextIsBoundedByItsLines) {
  HostSet set;
  // The explicit length of 17 keeps the NUL and what follows it; building from the literal alone
  // would stop after "nul". That line still gives one entry, hence 200001 below.
  std::string text("nul\0byte.example\n", 17);
  for (int i = 0; i < 200000; ++i) text += "0.0.0.0 h" + std::to_string(i) + ".example\n";
  parse_kid_list(text, set);
  EXPECT_EQ(set.size(), 200001U);
}

// Each test works in a folder that carries its name and is deleted afterwards, so no list file is
// carried from one test to the next.
class KidListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("qovi-kids-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path write(const char* name, const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller reads it or its time. Writing a name again replaces the old text.
    std::ofstream(dir / name) << text;
    return dir / name;
  }
  std::filesystem::file_time_type mtime(const char* name) {
    return std::filesystem::last_write_time(dir / name);
  }
  std::filesystem::path dir;
};

// 604800 seconds is 7 × 24 × 3600. The fresh range includes both ends: age zero and exactly seven
// days pass, one nanosecond outside either end fails.
TEST_F(KidListFiles, FreshnessAtTheSevenDayEdge) {
  const auto file = write("porn.txt", "a.example\n");
  const auto t = std::filesystem::last_write_time(file);
  EXPECT_TRUE(kid_list_fresh(file, t));
  EXPECT_TRUE(kid_list_fresh(file, t + seconds(604800)));
  EXPECT_FALSE(kid_list_fresh(file, t + seconds(604800) + nanoseconds(1)));
  EXPECT_FALSE(kid_list_fresh(file, t - nanoseconds(1))) << "dated in the future";
  EXPECT_FALSE(kid_list_fresh(dir / "missing.txt", t));
}

TEST_F(KidListFiles, AllFreshOnlyWhenEveryFileIsFreshAndNonBlank) {
  write("porn.txt", "0.0.0.0 a.example\n");
  write("violence.txt", "v.example\n");
  write("gambling.txt", "g.example\n");
  // Ten seconds are added because the other two files are written after porn.txt, and a file dated
  // later than now does not count as fresh.
  const auto now = mtime("porn.txt") + seconds(10);
  {
    // Each block loads into new sets, so entries from an earlier load cannot satisfy its checks.
    KidLists lists;
    EXPECT_TRUE(load_kid_lists(dir, lists, now));
    EXPECT_TRUE(lists.adult.count("a.example"));
    EXPECT_TRUE(lists.violence.count("v.example"));
    EXPECT_TRUE(lists.gambling.count("g.example"));
  }
  {
    KidLists lists;
    // Here porn.txt is 604810 seconds old, ten past the limit. The result is false, yet the sets
    // are filled: the return value speaks of freshness, not of whether loading worked.
    EXPECT_FALSE(load_kid_lists(dir, lists, now + seconds(604800)));
    EXPECT_TRUE(lists.gambling.count("g.example")) << "a stale list is still used";
  }
  // The rewritten file has a recent date, so its blank text is what makes the next load return
  // false.
  write("violence.txt", " \n\t");
  {
    KidLists lists;
    EXPECT_FALSE(load_kid_lists(dir, lists, now));
    EXPECT_TRUE(lists.violence.empty());
  }
  std::filesystem::remove(dir / "gambling.txt");
  {
    KidLists lists;
    EXPECT_FALSE(load_kid_lists(dir, lists, now));
    EXPECT_TRUE(lists.adult.count("a.example"));
  }
}

}  // namespace
}  // namespace qovi
