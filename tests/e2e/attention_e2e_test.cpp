// The attention monitor in the real browser: a heavy user's measure file, a focused browser
// window and a moving pointer raise the red alert window above the browser; "Continuer" closes
// it, and the chrome's gauge shows the zone.
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "attention/attention_window.h"
#include "attention/attn_state.h"
#include "attention_support.h"
#include "support/browser_harness.h"

namespace qovi::e2e {
namespace {

using namespace std::chrono_literals;

// Before the browser starts, main picks a time zone in which it is late afternoon, sets up the
// run's own folders and writes a measure file into them, so that the monitor finds a heavy day.
// The single test then joins three views of the result: AttnState read under its locks, the pages
// questioned by script, and the X desktop through xdotool and xprop. It goes from an active
// browser window to the alert, its place in the stacking order, a real click on its button and the
// snooze that this leaves.
BrowserHarness& browser() {
  return BrowserHarness::get();
}

// Trailing newlines and blanks are cut so that two window ids can be compared as they stand. A
// pipe that does not open and a command that prints nothing both give an empty string, which the
// test takes as no window found.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool exists(const std::string& label) {
  return browser().on_main([&] { return browser().app().windows().exists(label); });
}

// xdotool takes the name as a pattern, so the anchors ask for the whole title, and head keeps one
// id if several windows match. The title goes into single quotes unescaped and must hold no quote
// of its own.
std::string xid_of(const std::string& title) {
  return output_of("xdotool search --name '^" + title + "$' | head -1");
}

TEST(Attention, HeavyUseRaisesTheRedAlertAboveTheBrowser) {
  auto state = browser().app().state().get<AttnState>();
  ASSERT_TRUE(state);
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-0", "document.readyState", 2s) == std::string("complete");
  }));
  // The red rule wants a focused browser window and a user who moved lately.
  browser().on_main([] { (void)browser().app().windows().focus("qwin-0"); });
  const Point origin = browser().client_origin("qwin-0");
  shell("xdotool mousemove --sync " + std::to_string(origin.x + 300) + " " +
        std::to_string(origin.y + 300) + " mousemove_relative 5 5");
  ASSERT_TRUE(BrowserHarness::wait_until(
      [&] {
        // The lock is held for one look and released between polls, so that a pass can fill the
        // value in the meantime.
        std::lock_guard lock(state->open.mutex);
        return state->open.value.has_value();
      },
      30s))
      << "no pass saw the browser window active";
  // The browser window has the focus now, as the pass saw it.
  const std::string browser_xid = output_of("xdotool getactivewindow");

  browser().evaluate("chrome-0", "window.__QOVI_BRIDGE.invoke('attention_refresh')");
  ASSERT_TRUE(BrowserHarness::wait_until([] { return exists(kAlertLabel); }, 30s));
  std::string alert;
  ASSERT_TRUE(BrowserHarness::wait_until(
      [&] {
        // The id is looked up again at each poll, because the window table may know the alert
        // before X finds it by its title.
        alert = xid_of("Alerte attention — QOVI Browser");
        return !alert.empty() && output_of("xdotool getactivewindow") == alert;
      },
      10s))
      << "the alert window has the focus";
  const std::string states = output_of("xprop -id " + alert + " _NET_WM_STATE");
  EXPECT_NE(states.find("_NET_WM_STATE_ABOVE"), std::string::npos) << states;
  EXPECT_EQ(states.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << states;
  // Stacked above the browser window.
  const std::string stacking = output_of("xprop -root _NET_CLIENT_LIST_STACKING");
  // xdotool prints ids in decimal and xprop in hexadecimal: 255 becomes 0xff. std::stoul throws on
  // an empty string, so both ids are checked before they come here.
  auto hex = [](const std::string& decimal) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", std::stoul(decimal));
    return std::string(buf);
  };
  ASSERT_FALSE(browser_xid.empty());
  // This property lists the windows from bottom to top, so an id further along in the text belongs
  // to a higher window.
  EXPECT_GT(stacking.find(hex(alert)), stacking.find(hex(browser_xid))) << stacking;
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().report(kAlertLabel, "document.readyState", 2s) == std::string("complete");
  }));
  EXPECT_EQ(browser().report(kAlertLabel, "document.getElementById('ring').textContent"),
            browser().report("chrome-0", "document.getElementById('attn-val').textContent"));
  shell("import -window root " + out_dir() + "/attention-alert.png");

  // The page answers with the button's centre in its own pixels, as in "140 300". Adding the
  // client origin turns that into a screen position, which holds while one CSS pixel is one screen
  // pixel.
  auto box = browser().report(kAlertLabel,
                              "(() => { const r = document.getElementById('continue')"
                              ".getBoundingClientRect(); return Math.round(r.left + r.width / 2) + "
                              "' ' + Math.round(r.top + r.height / 2); })()");
  ASSERT_TRUE(box);
  long x = 0;
  long y = 0;
  ASSERT_EQ(std::sscanf(box->c_str(), "%ld %ld", &x, &y), 2);
  const Point at = browser().client_origin(kAlertLabel);
  ASSERT_EQ(shell("xdotool mousemove --sync " + std::to_string(at.x + x) + " " +
                  std::to_string(at.y + y) + " click 1"),
            0);
  EXPECT_TRUE(BrowserHarness::wait_until([] { return !exists(kAlertLabel); }, 10s));
  {
    std::lock_guard lock(state->alerts.mutex);
    EXPECT_GT(state->alerts.value.snooze_until_ms, 0);
  }
  EXPECT_EQ(browser().report("chrome-0", "document.getElementById('attn').className"), "zone4");
}

// A local time of late afternoon wherever the clock stands, so that today is a heavy day.
void afternoon_zone() {
  const time_t now = ::time(nullptr);
  tm utc{};
  ::gmtime_r(&now, &utc);
  // Hours to add to UTC to reach 17 h. At 9 h the offset is 8; at 20 h it is 21, which the next
  // line turns into -3. The result lies between -11 and 12.
  int offset = (17 - utc.tm_hour + 24) % 24;
  if (offset > 12) offset -= 24;
  // In TZ the figure counts hours west of UTC, hence the turned sign: 8 hours ahead is written
  // QVT-8.
  const std::string tz = "QVT" + std::to_string(-offset);
  ::setenv("TZ", tz.c_str(), 1);
  ::tzset();
}

void seed_measure_file() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (!data_home) return;
  const auto dir = std::filesystem::path(data_home) / "fr.qovi.browser" / "qovi-sdk";
  std::filesystem::create_directories(dir);
  const int64_t now = static_cast<int64_t>(::time(nullptr)) * 1000;
  const auto sessions = testing::usage_days(now, 35, 10, 6, 0);
  (void)write_file_atomic(dir / "measure.json",
                          measure_text(sessions, std::nullopt, now - 36 * testing::kDayMs));
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  qovi::e2e::afternoon_zone();
  qovi::e2e::BrowserHarness::use_own_folders();
  qovi::e2e::seed_measure_file();
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
