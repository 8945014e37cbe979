// The sampling loop pass by pass on the fake back end, with its clock and idle time scripted.
#include <gtest/gtest.h>

#include "app/file_io.h"
#include "attention/attention_loop.h"
#include "host_fixture.h"
#include "shell/tool_windows.h"

namespace qovi {
namespace {

using S = UsageSession;
using OI = OpenInterval;

// The expected JSON texts below spell this number out in full, so it cannot be changed here alone.
constexpr int64_t T0 = 1'768'478'400'000;

// Starts the app on the fake host and takes the loop's state from it. The tests call
// attention_pass themselves with a pass number of their choice, then compare the state in memory
// with measure.json.
class AttentionLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    host.start();
    state = host.app.state().get<AttnState>();
    ASSERT_TRUE(state);
  }
  std::string measure() { return read_text_file(state->dir / "measure.json").value_or("<none>"); }
  // Clears the flag on every window before setting one, so at most one is focused; no label means
  // none is. The labelled window must already be open, because the result of find is dereferenced
  // at once.
  void focus(const std::optional<std::string>& label) {
    for (const std::string& l : host.fake.windows.labels())
      host.fake.windows.find(l)->focused = false;
    if (label) host.fake.windows.find(*label)->focused = true;
  }
  size_t ticks() { return host.fake.events.to("*").size(); }

  testing::HostFixture host;
  std::shared_ptr<AttnState> state;
};

TEST_F(AttentionLoop, FirstPassWritesTwiceAndTicks) {
  host.fake.os.now = T0;
  focus("qwin-0");
  std::string first;
  // The idle query comes in the middle of a pass, so reading the file from this hook catches the
  // first write before the second replaces it.
  host.fake.os.on_idle_query = [&] {
    first = measure();
    return 0u;
  };
  attention_pass(host.app, *state, 0);
  // The clock was set to T0 only after start(), so a since of T0 here shows that the pass fills it
  // in before it asks for the idle time.
  EXPECT_EQ(first, R"({"open":null,"sessions":[],"since":1768478400000})");
  EXPECT_EQ(measure(), R"({"open":[1768478400000,1768478400000,1000],"sessions":[],)"
                       R"("since":1768478400000})");
  ASSERT_EQ(ticks(), 1u);
  EXPECT_EQ(host.fake.events.all().back().event, "attention-update");
}

// One pass and the whole state expected after it. The steps share one state, so sessions lists
// everything closed so far, not what this step adds.
struct PassStep {
  const char* name;
  int64_t at;  // ms after T0
  std::optional<std::string> focused;
  uint32_t idle;
  // Empty leaves the earlier weight in force: the map is never reset between steps.
  std::optional<uint32_t> site_weight;  // of qwin-0, set before the pass
  std::optional<OI> open;
  std::vector<S> sessions;
};

TEST_F(AttentionLoop, ScriptedPasses) {
  // The tool window has to exist before a step can focus it.
  ASSERT_TRUE(open_tool_window(host.app, *tool_window("attention")));
  // An interval's end depends on why it ends. Idle: 100,000 - 60,000 = 40,000, the last input,
  // although the last active pass was at 2,000. Weight switch: the current pass, so 104,000 and
  // not 102,000. Lost focus: the last active pass, 108,000 and not 110,000. The interval from
  // 104,000 to 104,999 lasts 999 ms and is dropped.
  const PassStep steps[] = {
      {"an active pass opens", 0, "qwin-0", 0, {}, OI{T0, T0, 1000}, {}},
      {"the same weight extends", 2000, "qwin-0", 0, {}, OI{T0, T0 + 2000, 1000}, {}},
      {"60 s idle ends it at the last input",
       100'000,
       "qwin-0",
       60'000,
       {},
       {},
       {{T0, T0 + 40'000, 1000}}},
      {"59.999 s idle is active",
       102'000,
       "qwin-0",
       59'999,
       {},
       OI{T0 + 102'000, T0 + 102'000, 1000},
       {{T0, T0 + 40'000, 1000}}},
      {"a new site weight switches at once",
       104'000,
       "qwin-0",
       0,
       1500u,
       OI{T0 + 104'000, T0 + 104'000, 1500},
       {{T0, T0 + 40'000, 1000}, {T0 + 102'000, T0 + 104'000, 1000}}},
      {"under a second leaves no session",
       104'999,
       "qwin-0",
       0,
       1000u,
       OI{T0 + 104'999, T0 + 104'999, 1000},
       {{T0, T0 + 40'000, 1000}, {T0 + 102'000, T0 + 104'000, 1000}}},
      {"a tool window weighs 500",
       106'000,
       "attention",
       0,
       {},
       OI{T0 + 106'000, T0 + 106'000, 500},
       {{T0, T0 + 40'000, 1000},
        {T0 + 102'000, T0 + 104'000, 1000},
        {T0 + 104'999, T0 + 106'000, 1000}}},
      {"still the tool window",
       108'000,
       "attention",
       0,
       {},
       OI{T0 + 106'000, T0 + 108'000, 500},
       {{T0, T0 + 40'000, 1000},
        {T0 + 102'000, T0 + 104'000, 1000},
        {T0 + 104'999, T0 + 106'000, 1000}}},
      {"focus lost ends it at the last active pass",
       110'000,
       {},
       0,
       {},
       {},
       {{T0, T0 + 40'000, 1000},
        {T0 + 102'000, T0 + 104'000, 1000},
        {T0 + 104'999, T0 + 106'000, 1000},
        {T0 + 106'000, T0 + 108'000, 500}}},
      {"no focus and no interval: nothing",
       112'000,
       {},
       0,
       {},
       {},
       {{T0, T0 + 40'000, 1000},
        {T0 + 102'000, T0 + 104'000, 1000},
        {T0 + 104'999, T0 + 106'000, 1000},
        {T0 + 106'000, T0 + 108'000, 500}}},
  };
  // Ten steps take the pass numbers 0 to 9, below the next periodic write at 15, so later sessions
  // reach the file only through the writes made at an end or a switch.
  uint64_t n = 0;
  for (const PassStep& step : steps) {
    host.fake.os.now = T0 + step.at;
    host.fake.os.idle = step.idle;
    focus(step.focused);
    if (step.site_weight) state->site_weights.value["qwin-0"] = *step.site_weight;
    attention_pass(host.app, *state, n++);
    EXPECT_EQ(state->open.value, step.open) << step.name;
    // parse_measure turns a stored open interval of some length into a session. The file
    // comparison below still holds, since any open interval stored during these steps has equal
    // start and end.
    EXPECT_EQ(state->sessions.value, step.sessions) << step.name;
    // Every end or switch is in the file at once.
    EXPECT_EQ(parse_measure(measure()).sessions, step.sessions) << step.name;
  }
}

// At T0 + 30,000 with 70,000 ms idle the last input falls at T0 - 40,000, before the interval
// began. It must close without leaving a reversed session.
TEST_F(AttentionLoop, IdleFocusedEndNeverPrecedesTheStart) {
  host.fake.os.now = T0;
  focus("qwin-0");
  attention_pass(host.app, *state, 1);
  host.fake.os.now = T0 + 30'000;
  host.fake.os.idle = 70'000;
  attention_pass(host.app, *state, 2);
  EXPECT_TRUE(state->sessions.value.empty());
  EXPECT_FALSE(state->open.value);
}

TEST_F(AttentionLoop, WritesEveryFifteenthPassAndTicksEveryThirtieth) {
  focus("qwin-0");
  std::vector<uint64_t> tick_passes;
  for (uint64_t n = 0; n <= 61; ++n) {
    host.fake.os.now = T0 + static_cast<int64_t>(n) * 2000;
    size_t before = ticks();
    attention_pass(host.app, *state, n);
    // Pass 37, for example, gives 37 / 15 * 15 = 30, so the file still shows T0 + 60,000 while the
    // clock stands at T0 + 74,000.
    if (ticks() > before) tick_passes.push_back(n);
    // One interval all along: only the periodic writes move its last pass in the file.
    const int64_t written = T0 + static_cast<int64_t>(n / 15 * 15) * 2000;
    EXPECT_EQ(measure(), R"({"open":[1768478400000,)" + std::to_string(written) +
                             R"(,1000],"sessions":[],"since":1768478400000})")
        << "pass " << n;
  }
  EXPECT_EQ(tick_passes, (std::vector<uint64_t>{0, 30, 60}));
}

}  // namespace
}  // namespace qovi
