// measure.json: what a file of any shape loads as, what a save writes, and the session merge.
#include <gtest/gtest.h>

#include "app/file_io.h"
#include "attention/attn_state.h"
#include "host_fixture.h"

namespace qovi {
namespace {

using S = UsageSession;

struct LoadCase {
  const char* name;
  const char* text;
  int64_t since;
  std::vector<UsageSession> sessions;
};

// Damage is contained at the smallest level that makes sense: text that does not parse gives since
// 0 and no sessions, a bad since alone becomes 0, a bad weight becomes 1000, and a bad entry is
// skipped while its neighbours stay.
TEST(MeasureFile, LoadTable) {
  // 4294967303 is 2^32 + 7, hence the weight 7; 9223372036854775808 is one more than int64_t
  // holds, hence since 0. Extra elements are ignored, so [4,5,6,7] loads as {4,5,6}. Listed
  // sessions are kept even when empty or reversed, whereas an open interval must have a positive
  // length to become a session.
  const LoadCase cases[] = {
      {"no file", "", 0, {}},
      {"not JSON", "{since:5}", 0, {}},
      {"truncated", R"({"since":5,"sessions":[[1,2,3],[4,5)", 0, {}},
      {"another shape", "[1,2,3]", 0, {}},
      {"plain", R"({"open":null,"sessions":[[1,2,3]],"since":7})", 7, {{1, 2, 3}}},
      {"negative since is kept", R"({"since":-5})", -5, {}},
      {"fractional since", R"({"since":1.5})", 0, {}},
      {"since as text", R"({"since":"7"})", 0, {}},
      {"since past 64 bits", R"({"since":9223372036854775808})", 0, {}},
      {"since far past 64 bits", R"({"since":1e30})", 0, {}},
      {"no weight gives 1000", R"({"sessions":[[1,2]]})", 0, {{1, 2, 1000}}},
      {"negative weight gives 1000", R"({"sessions":[[1,2,-5]]})", 0, {{1, 2, 1000}}},
      {"fractional weight gives 1000", R"({"sessions":[[1,2,2.5]]})", 0, {{1, 2, 1000}}},
      {"weight keeps its low 32 bits", R"({"sessions":[[1,2,4294967303]]})", 0, {{1, 2, 7}}},
      {"malformed entries are skipped",
       R"({"sessions":[["x",2,3],[1],5,null,[1,1e30,3],[4,5,6,7]]})",
       0,
       {{4, 5, 6}}},
      {"empty sessions stay as read",
       R"({"sessions":[[5,3,1],[4,4,1]]})",
       0,
       {{5, 3, 1}, {4, 4, 1}}},
      {"sessions of another type", R"({"sessions":{"a":[1,2,3]}})", 0, {}},
      {"an open interval becomes a session",
       R"({"open":[10,20,700],"sessions":[[1,2,3]]})",
       0,
       {{1, 2, 3}, {10, 20, 700}}},
      {"an empty open interval is dropped", R"({"open":[20,20,700]})", 0, {}},
      {"a reversed open interval is dropped", R"({"open":[20,10,700]})", 0, {}},
      {"open without weight", R"({"open":[10,20]})", 0, {{10, 20, 1000}}},
      {"huge and future instants are kept",
       R"({"sessions":[[-9223372036854775808,9223372036854775807,1]],"since":4102444800000})",
       4102444800000,
       {{INT64_MIN, INT64_MAX, 1}}},
  };
  for (const LoadCase& c : cases) {
    MeasureData d = parse_measure(c.text);
    EXPECT_EQ(d.since, c.since) << c.name;
    EXPECT_EQ(d.sessions, c.sessions) << c.name;
  }
}

TEST(MeasureFile, LoadsTheStateFromTheAttentionFolder) {
  testing::HostFixture host;
  auto dir = *host.fake.os.data_dir / "qovi-sdk";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(write_file_atomic(dir / "measure.json",
                                R"({"open":[30,40,900],"sessions":[[1,2,3]],"since":9})"));
  auto state = load_attention_state(host.app);
  EXPECT_EQ(state->dir, dir);
  EXPECT_EQ(state->since.value, 9);
  // The stored open interval is appended as a finished session, so the state starts with nothing
  // open and the time between two runs is not counted as use.
  EXPECT_EQ(state->sessions.value, (std::vector<S>{{1, 2, 3}, {30, 40, 900}}));
  EXPECT_FALSE(state->open.value);
  EXPECT_EQ(state->status.value.dump(), R"({"status":"starting"})");
  EXPECT_TRUE(state->site_weights.value.empty());
}

// The relative path resolves against the working directory; only the path is checked, and nothing
// is saved.
TEST(MeasureFile, WithoutADataFolderUsesARelativeFolder) {
  testing::HostFixture host;
  host.fake.os.data_dir.reset();
  EXPECT_EQ(load_attention_state(host.app)->dir, std::filesystem::path("qovi-sdk"));
}

TEST(MeasureFile, SaveWritesSortedCompactJsonAndPrunesAt37Days) {
  testing::HostFixture host;
  auto state = load_attention_state(host.app);
  const int64_t now = 5'000'000'000;
  // 37 days are 37 * 86,400,000 = 3,196,800,000 ms, which puts the cutoff at 1,803,200,000.
  const int64_t cutoff = now - 3'196'800'000;
  state->since.value = 42;
  // The end decides: a session ending exactly at the cutoff goes, one ending 1 ms later stays with
  // its old start of 20 unclipped. The two survivors are also in start order, as the save must
  // write them.
  state->sessions.value = {{10, cutoff, 1000}, {20, cutoff + 1, 1500}, {cutoff, now, 0}};
  state->open.value = OpenInterval{now - 10, now - 5, 700};
  save_measure(*state, now);
  // The open interval is written with its own end, now - 5, and is not stretched to the time of
  // the save.
  EXPECT_EQ(read_text_file(state->dir / "measure.json"),
            R"({"open":[4999999990,4999999995,700],"sessions":[[20,1803200001,1500],)"
            R"([1803200000,5000000000,0]],"since":42})");
  // Pruning changes the list in memory as well as the file.
  EXPECT_EQ(state->sessions.value.size(), 2u);
  // A sound file replaces a broken one; what could be kept stays.
  ASSERT_TRUE(write_file_atomic(state->dir / "measure.json", "{\"since\":3,\"sessions\":[[1,2"));
  // The text is cut off inside an array and does not parse, so even its since of 3 is lost and the
  // save writes the defaults.
  auto reloaded = load_attention_state(host.app);
  save_measure(*reloaded, now);
  EXPECT_EQ(read_text_file(state->dir / "measure.json"),
            R"({"open":null,"sessions":[],"since":0})");
}

// The open interval ends at the given now, 200, and not at its stored end of 150. With now equal
// to its start it would be empty and is left out. The second call also shows that the first did
// not add to the state's own sessions.
TEST(MeasureFile, SnapshotClosesTheOpenIntervalAtNow) {
  AttnState state;
  state.sessions.value = {{1, 2, 3}};
  state.open.value = OpenInterval{100, 150, 700};
  EXPECT_EQ(attention_snapshot(state, 200), (std::vector<S>{{1, 2, 3}, {100, 200, 700}}));
  EXPECT_EQ(attention_snapshot(state, 100), (std::vector<S>{{1, 2, 3}}));
}

TEST(MergeSessions, SortsDropsEmptyAndGivesSharedTimeToTheFirst) {
  // Up to 20 the time belongs to the first session, so {15,30} keeps only 20 to 30 and {15,18}
  // vanishes.
  EXPECT_EQ(merge_sessions({{10, 20, 1000}, {15, 30, 500}, {15, 18, 700}}),
            (std::vector<S>{{10, 20, 1000}, {20, 30, 500}}));
  // Equal spans are ordered by weight, so {1,4,1} comes before {1,4,2} and takes the whole span.
  EXPECT_EQ(merge_sessions({{5, 5, 1}, {9, 3, 1}, {1, 4, 2}, {1, 4, 1}, {2, 3, 9}}),
            (std::vector<S>{{1, 4, 1}}));
  // Dropping {2,4} must leave the covered end at 10; if it fell back to 4, {8,12} would start at 8
  // and count two units twice. {12,13} only touches its neighbour and stays separate.
  EXPECT_EQ(merge_sessions({{0, 10, 1}, {2, 4, 2}, {8, 12, 3}, {12, 13, 4}}),
            (std::vector<S>{{0, 10, 1}, {10, 12, 3}, {12, 13, 4}}));
  EXPECT_TRUE(merge_sessions({}).empty());
}

}  // namespace
}  // namespace qovi
