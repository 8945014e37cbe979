// The attention commands through the dispatcher, as the pages call them.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/file_io.h"
#include "attention/attention_commands.h"
#include "attention/attention_tick.h"
#include "attention/attention_window.h"
#include "attention_support.h"
#include "host_fixture.h"
#include "shell/tool_windows.h"

namespace qovi {
namespace {

using nlohmann::json;
using testing::kDayMs;
using testing::kHour;
using testing::kMin;
using testing::utc_ms;

// Calls the attention commands as pages do and checks their replies, broadcasts, windows and
// files. A test usually sets the fake clock, seeds the start and the sessions straight into the
// shared AttnState, and calls attention_refresh to run one tick. It then reads the result through
// attention_state or attention_timeline, or from the state's folder. Window requests made by a
// tick need a drain of the runtime before they show.
class AttentionCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    host.start();
    state = host.app.state().get<AttnState>();
    ASSERT_TRUE(state);
  }
  // Returns the value of a call that must succeed. It uses EXPECT because ASSERT works only in
  // functions that return void.
  json call(const std::string& name, json args = json::object(),
            const std::string& caller = "chrome-0") {
    auto reply = host.invoke(caller, name, std::move(args));
    EXPECT_TRUE(reply.done && !reply.rejected) << name << ": " << reply.error;
    return reply.value;
  }
  void seed(int64_t since, std::vector<UsageSession> sessions) {
    state->since.value = since;
    state->sessions.value = std::move(sessions);
  }
  bool in_journal(const std::string& entry) {
    return std::count(host.fake.journal.begin(), host.fake.journal.end(), entry) > 0;
  }

  // Declared before host, so UTC is in force before the host is built and until after it is
  // destroyed.
  testing::ScopedZone zone{"UTC"};
  testing::HostFixture host;
  std::shared_ptr<AttnState> state;
};

TEST_F(AttentionCommands, StateBeforeTheFirstTickAndTabsRefused) {
  // The reply is a JSON string that itself holds JSON text, so other tests parse it a second time.
  // The broadcast event carries the same status as an object.
  EXPECT_EQ(call("attention_state"), json(R"({"status":"starting"})"));
  for (const char* name : {"attention_state", "attention_refresh", "attention_erase",
                           "attention_timeline", "attention_site"}) {
    auto reply = host.invoke("content-0-0", name, json::object());
    EXPECT_TRUE(reply.rejected) << name;
    EXPECT_EQ(reply.error, kRefusedText) << name;
  }
  // The refused calls must leave no trace: attention_site stored no weight and attention_erase set
  // no start.
  EXPECT_TRUE(state->site_weights.value.empty());
  EXPECT_EQ(state->since.value, 0);
}

TEST_F(AttentionCommands, ATickBeforeTheStartIsKnownRunsNoEngine) {
  // A leftover zone from before. With the start still 0, the tick must reset it to 0 and write no
  // ledger.
  state->alerts.value.last_zone = 4;
  EXPECT_EQ(call("attention_refresh"), json(R"({"status":"starting"})"));
  EXPECT_FALSE(std::filesystem::exists(state->dir / "threshold-ledger.ndjson"));
  EXPECT_EQ(state->alerts.value.last_zone, 0);
  ASSERT_EQ(host.fake.events.to("*").size(), 1u);
  EXPECT_EQ(host.fake.events.to("*")[0].payload, json({{"status", "starting"}}));
}

TEST_F(AttentionCommands, ExtremeInstantsFromAMeasureFileNeverBreakATick) {
  const int64_t now = utc_ms(2026, 1, 15, 17);
  host.fake.os.now = now;
  // The starts are both ends of the 64-bit range, a negative instant and one a day in the future.
  for (int64_t since : {INT64_MAX, INT64_MIN, int64_t{-5}, now + kDayMs}) {
    // The first session spans the whole int64 range, so a plain end minus start would overflow.
    // The second is ordinary, and the third ends before it begins.
    seed(since, {{INT64_MIN, INT64_MAX, 0xffffffffu}, {now - kHour, now, 1000}, {now, now - 1, 3}});
    json status = json::parse(call("attention_refresh").get<std::string>());
    EXPECT_TRUE(status["status"] == "ok" || status["status"] == "measuring") << status.dump();
    // The odd start is reported back unchanged, not corrected.
    EXPECT_EQ(status["since"], since);
  }
}

TEST_F(AttentionCommands, SiteWeights) {
  // The expected weights, in thousandths, follow 1500 - 10 x score with the score held to 0..100:
  // 85 gives 650, 150 counts as 100 and gives 500, -20 counts as 0 and gives 1500. A score of 0.05
  // gives 1499.5, which rounds to 1500. A null or absent score gives 1000, and internal set to
  // true gives 500 whatever the score.
  struct Case {
    json args;
    uint32_t weight;
  } cases[] = {
      {{{"score", 100}}, 500},
      {{{"score", 100}, {"internal", true}}, 500},
      {{{"score", 0}, {"internal", true}}, 500},
      {{{"score", nullptr}}, 1000},
      {{{"score", 150}}, 500},
      {{{"score", -20}}, 1500},
      {{{"score", 85}}, 650},
      {{{"score", 50}, {"internal", false}}, 1000},
      {{{"score", 0.05}, {"internal", nullptr}}, 1500},
      {json::object(), 1000},
  };
  for (const Case& c : cases) {
    // The caller's label picks the entry: chrome-3 writes the weight of qwin-3.
    EXPECT_EQ(call("attention_site", c.args, "chrome-3"), json(nullptr));
    EXPECT_EQ(state->site_weights.value["qwin-3"], c.weight) << c.args.dump();
  }
  // JSON has no way to write NaN or infinity, so the function is called directly. Both count as no
  // score.
  EXPECT_EQ(site_weight(std::nan(""), false), 1000u);
  EXPECT_EQ(site_weight(HUGE_VAL, false), 1000u);
  // All the cases wrote to one window, so each replaced the last and no other key appeared.
  EXPECT_EQ(state->site_weights.value.size(), 1u);
}

TEST_F(AttentionCommands, RefreshScoresAndBroadcasts) {
  const int64_t now = utc_ms(2026, 1, 15, 17);
  host.fake.os.now = now;
  seed(now - 36 * kDayMs, testing::usage_days(now, 35, 10, 6, 0));
  // Without an open interval, reaching zone 4 would not ask for the alert window checked below.
  state->open.value = OpenInterval{now - kMin, now - kMin, 1000};
  json status = json::parse(call("attention_refresh").get<std::string>());
  EXPECT_EQ(status["status"], "ok");
  EXPECT_EQ(status["zone"], 4);
  EXPECT_EQ(status["label"], "Attention saturée");
  // Comparing text works because nlohmann::json keeps object keys sorted, so parsing and dumping
  // give back the same string.
  EXPECT_EQ(call("attention_state"), json(status.dump()));
  auto updates = host.fake.events.to("*");
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.front().event, "attention-update");
  EXPECT_EQ(updates.front().payload, status);
  // Entering zone 4 with an open interval asks the main thread for the red window.
  host.fake.runtime.drain();
  EXPECT_TRUE(host.fake.windows.exists(kAlertLabel));
  auto ledger = read_text_file(state->dir / "threshold-ledger.ndjson");
  ASSERT_TRUE(ledger);
  // The usage starts 36 days back, but the first line is 1765411200, which is midnight 35 days
  // before today: 1768435200 - 35 x 86400.
  EXPECT_EQ(
      ledger->rfind("{\"t\":1765411200,\"kind\":\"intervalStart\",\"activity\":\"qovi.day.w0\"", 0),
      0u);
}

TEST_F(AttentionCommands, TimelineAtHalfPastMidnight) {
  const int64_t now = utc_ms(2026, 1, 15, 0, 30);
  host.fake.os.now = now;
  seed(now - 36 * kDayMs, testing::usage_days(now, 35, 10, 6, 0));
  // No tick has run yet, so there are no points although sessions are already seeded.
  EXPECT_EQ(call("attention_timeline"), json("[]"));
  (void)call("attention_refresh");
  json points = json::parse(call("attention_timeline").get<std::string>());
  // At 00:30 the day has no full hour to show, so the present moment is the only point.
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0]["t"], now);
  EXPECT_EQ(points[0].dump().find("{\"score\":"), 0u);
}

TEST_F(AttentionCommands, TimelineInTheAfternoon) {
  const int64_t midnight = utc_ms(2026, 1, 15);
  const int64_t now = midnight + 15 * kHour + 10 * kMin;
  host.fake.os.now = now;
  // Measuring starts at 09:40, so the first whole hour is 10:00 and nothing earlier may appear.
  seed(midnight + 9 * kHour + 40 * kMin, testing::usage_days(now, 0, 10, 6, 0));
  (void)call("attention_refresh");
  json points = json::parse(call("attention_timeline").get<std::string>());
  ASSERT_GE(points.size(), 2u);
  EXPECT_LE(points.size(), 7u);  // 10:00 to 15:00, then now
  EXPECT_EQ(points.front()["t"], midnight + 10 * kHour);
  // Leaves out the last point, which stands at now (15:10) and not on an hour. The others must
  // follow each other hour by hour without a gap.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    EXPECT_EQ(points[i]["t"], midnight + static_cast<int64_t>(10 + i) * kHour) << i;
  }
  EXPECT_EQ(points.back()["t"], now);
}

TEST_F(AttentionCommands, EraseStartsAgainFromNothing) {
  const int64_t now = utc_ms(2026, 1, 15, 17);
  host.fake.os.now = now;
  seed(now - 5 * kDayMs, testing::usage_days(now, 4, 10, 6, 0));
  state->open.value = OpenInterval{now - kMin, now, 1000};
  state->site_weights.value["qwin-0"] = 1500;
  (void)call("attention_refresh");
  EXPECT_EQ(call("attention_erase"), json(nullptr));
  // The new start is the moment of the erase, 17:00 UTC, and the interval that was open is gone as
  // well.
  EXPECT_EQ(read_text_file(state->dir / "measure.json"),
            R"({"open":null,"sessions":[],"since":1768496400000})");
  // The tick after the erase writes a ledger of the new start alone.
  EXPECT_EQ(read_text_file(state->dir / "threshold-ledger.ndjson"),
            "{\"t\":1768496400,\"kind\":\"intervalStart\",\"activity\":\"qovi.day.w2\","
            "\"event\":null}\n");
  // No refresh is called in between, so the erase itself must have replaced the old status.
  json status = json::parse(call("attention_state").get<std::string>());
  EXPECT_EQ(status["realMinutes"], 0.0);
  EXPECT_EQ(status["since"], now);
  // Site weights survive the erase, since only the measurements start again.
  EXPECT_EQ(state->site_weights.value["qwin-0"], 1500u);
}

TEST_F(AttentionCommands, AlertWindowIsBuiltOnceAndBroughtForward) {
  open_attention_alert(host.app);
  const auto* w = host.fake.windows.find(kAlertLabel);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->options.title, "Alerte attention — QOVI Browser");
  EXPECT_EQ(w->options.inner_size.width, 480);
  EXPECT_EQ(w->options.inner_size.height, 430);
  EXPECT_FALSE(w->options.resizable);
  EXPECT_FALSE(w->options.decorated);
  EXPECT_TRUE(w->options.always_on_top);
  EXPECT_FALSE(w->options.skip_taskbar);
  EXPECT_EQ(w->options.drag_strip_height, 28);
  EXPECT_EQ(w->position, (Point{720, 325}));  // centred on the 1920 x 1080 monitor
  EXPECT_TRUE(w->focused);
  EXPECT_EQ(host.fake.webviews.find(kAlertLabel)->options.page, "attnalert.html");
  EXPECT_EQ(host.fake.windows.focused_view(), kAlertLabel);
  (void)host.fake.windows.hide(kAlertLabel);
  // Cleared after the hide, so the journal holds only what the second call does: show the hidden
  // window, then focus it, without building another.
  host.fake.journal.clear();
  open_attention_alert(host.app);
  EXPECT_EQ(host.fake.journal, (platform::fake::Journal{"show attnalert", "focus attnalert"}));
}

TEST_F(AttentionCommands, AlertAnswers) {
  // This tool window is open so that the pause can be seen to minimise browser windows only.
  ASSERT_TRUE(open_tool_window(host.app, *tool_window("attention")));
  (void)call("open_window", {{"url", "https://example.org/"}, {"private", false}});
  ASSERT_TRUE(host.fake.windows.exists("qwin-1"));
  open_attention_alert(host.app);
  host.fake.os.now = 1'000'000;
  host.fake.journal.clear();
  EXPECT_EQ(call("attention_alert_ack", {{"action", "pause"}}, kAlertLabel), json(nullptr));
  EXPECT_FALSE(host.fake.windows.exists(kAlertLabel));
  EXPECT_TRUE(in_journal("minimize qwin-0"));
  EXPECT_TRUE(in_journal("minimize qwin-1"));
  EXPECT_FALSE(in_journal("minimize attention"));
  // Both answers snooze for 1,800,000 ms, or 30 minutes, from the time of the click: 1,000,000
  // becomes 2,800,000 here and 5,000,000 becomes 6,800,000 below.
  EXPECT_EQ(state->alerts.value.snooze_until_ms, 2'800'000);

  open_attention_alert(host.app);
  host.fake.os.now = 5'000'000;
  host.fake.journal.clear();
  // Sent from a tab, which this command accepts, unlike the five refused at the top. "continue"
  // closes the alert but leaves the windows up.
  EXPECT_EQ(call("attention_alert_ack", {{"action", "continue"}}, "content-0-0"), json(nullptr));
  EXPECT_FALSE(host.fake.windows.exists(kAlertLabel));
  EXPECT_FALSE(in_journal("minimize qwin-0"));
  EXPECT_EQ(state->alerts.value.snooze_until_ms, 6'800'000);
}

TEST_F(AttentionCommands, OpenAttentionOpensTheToolWindowOnce) {
  EXPECT_EQ(call("open_attention", json::object(), "content-0-0"), json(nullptr));
  const auto* w = host.fake.windows.find("attention");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->options.title, "Impact attentionnel — QOVI Browser");
  host.fake.journal.clear();
  EXPECT_EQ(call("open_attention"), json(nullptr));
  // The window was not hidden, so it is only focused; the alert window above is shown first.
  EXPECT_EQ(host.fake.journal, (platform::fake::Journal{"focus attention"}));
}

}  // namespace
}  // namespace qovi
