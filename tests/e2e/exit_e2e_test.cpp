// The exit rule holds whatever failed: a browser window whose first tab could not be made still
// ends the process when it is the last one closed.
#include <gtest/gtest.h>

#include "support/browser_harness.h"

namespace qovi::e2e {
namespace {

BrowserHarness& browser() {
  return BrowserHarness::get();
}

std::vector<std::string> window_labels() {
  return browser().on_main([] { return browser().app().windows().labels(); });
}

TEST(Exit, AWindowWithAFailedFirstTabStillEndsTheProcess) {
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-0", "document.readyState", std::chrono::seconds(2)) ==
           std::string("complete");
  }));
  EXPECT_EQ(browser().report("chrome-0",
                             "window.__QOVI_BRIDGE.invoke('open_window', {url: '', private: "
                             "false}).then(() => 'opened', e => 'refused')"),
            "refused");
  ASSERT_TRUE(BrowserHarness::wait_until([] { return window_labels().size() == 2; }));
  for (const std::string& label : window_labels()) {
    (void)browser().on_main([&] { return browser().app().windows().close(label); });
  }
  EXPECT_TRUE(BrowserHarness::wait_until([] { return browser().loop_status().has_value(); }));
  EXPECT_EQ(browser().loop_status(), 0);
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
