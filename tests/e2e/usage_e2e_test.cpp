// The real browser under Xvfb: learned site names, the live impact estimate in the chrome badge
// and screen time counted by the chrome into usage.json.
#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "app/file_io.h"
#include "support/browser_harness.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

using nlohmann::json;

BrowserHarness& browser() {
  return BrowserHarness::get();
}

LoopbackServer& server() {
  static LoopbackServer s({
      {"/named.html",
       "<!doctype html><title>Nommé</title>"
       "<meta name='application-name' content=' Site de test '>"
       "<link rel='icon' sizes='64x64' href='http://127.0.0.1/plain.png'>"
       "<link rel='icon' sizes='48x48' href='https://icons.test/i.png'>"},
      {"/video.html",
       "<!doctype html><title>Vidéo</title><video autoplay muted width='160' height='90'></video>"},
      {"/read.html", "<!doctype html><title>Lecture</title><p>Un long article.</p>"},
  });
  return s;
}

// The data file as an object; empty while it does not exist or does not parse.
json data_file(const char* name) {
  auto path = data_file_path(browser().app(), name);
  if (!path) return json::object();
  json value = json::parse(read_text_file(*path).value_or("{}"), nullptr, false);
  return value.is_object() ? value : json::object();
}

std::string badge() {
  return browser().report("chrome-0", "document.getElementById('impact').textContent").value_or("");
}

class Usage : public ::testing::Test {
 protected:
  // The chrome takes the tab commands once its page has loaded.
  static void SetUpTestSuite() {
    ASSERT_TRUE(BrowserHarness::wait_until([] {
      return browser().report("chrome-0", "document.readyState", std::chrono::seconds(2)) ==
             std::string("complete");
    }));
  }
};

TEST_F(Usage, ADeclaredNameAndItsHttpsIconEndInSitesJson) {
  navigate_tab(0, 0, server().url("/named.html"));
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return data_file("sites.json").contains("127.0.0.1");
  })) << data_file("sites.json").dump();
  EXPECT_EQ(data_file("sites.json")["127.0.0.1"].dump(),
            R"({"icon":"https://icons.test/i.png","name":"Site de test"})");
  // The learner's message never reaches the chrome as a title.
  for (const SentEvent& e : browser().events().sent()) {
    if (e.event == "title-changed") {
      EXPECT_EQ(e.payload["title"].get<std::string>().find("PWSITE"), std::string::npos);
    }
  }
}

TEST_F(Usage, AnAutoplayVideoGivesAnEstimatedGradeInTheBadge) {
  navigate_tab(0, 0, server().url("/video.html"));
  ASSERT_TRUE(browser().wait_event("chrome-0", "impact-signal",
                                   [](const json& p) { return p["autoplay"] == true; }));
  ASSERT_TRUE(BrowserHarness::wait_until([] { return badge() == "~C"; })) << badge();
  EXPECT_EQ(browser().report("chrome-0", "document.getElementById('impact').className"),
            "grade-C estimate");
  // A click opens the popup, whose page shows what the badge computed.
  browser().evaluate("chrome-0", "document.getElementById('impact').click()");
  auto popup = [] {
    return browser()
        .report("dispop",
                "document.getElementById('square').textContent + ' ' + "
                "document.getElementById('sub').textContent",
                std::chrono::seconds(2))
        .value_or("");
  };
  EXPECT_TRUE(BrowserHarness::wait_until([&] {
    return popup() == "~C ~56/100 · estimation en direct";
  })) << popup();
}

// Milliseconds stored for the loopback host over every day; other programs of the session
// may have counted some before.
double loopback_ms() {
  double total = 0;
  const json usage = data_file("usage.json");
  for (const auto& [day, hosts] : usage.items()) {
    if (hosts.is_object() && hosts.contains("127.0.0.1") && hosts["127.0.0.1"].is_number()) {
      total += hosts["127.0.0.1"].get<double>();
    }
  }
  return total;
}

TEST_F(Usage, TimeOnAPageReachesUsageJsonAndTheCounter) {
  const double before = loopback_ms();
  navigate_tab(0, 0, server().url("/read.html"));
  // The chrome flushes every 15 s; a minute is ample for the first flush after the page shows.
  ASSERT_TRUE(BrowserHarness::wait_until([&] { return loopback_ms() >= before + 10000; },
                                         std::chrono::seconds(60)))
      << data_file("usage.json").dump();
  std::string counter =
      browser().report("chrome-0", "document.getElementById('usage-val').textContent").value_or("");
  EXPECT_NE(counter, "0:00");
  EXPECT_NE(counter.find(':'), std::string::npos) << counter;
}

TEST_F(Usage, EraseAllInTheWindowEmptiesTheFileAndRestartsTheCounters) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return loopback_ms() > 0; }));
  browser().evaluate("chrome-0", "window.__QOVI_BRIDGE.invoke('open_usage')");
  auto ready = [] {
    return browser().report("usage", "document.querySelectorAll('#rows .row').length",
                            std::chrono::seconds(2)) > std::string("0");
  };
  ASSERT_TRUE(BrowserHarness::wait_until(ready));
  browser().evaluate("usage",
                     "document.querySelector('[data-erase=\"all\"]').click();"
                     "document.getElementById('confirm').click();");
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    auto path = data_file_path(browser().app(), "usage.json");
    return path && read_text_file(*path) == std::optional<std::string>("{}");
  }));
  // The chrome heard the page's event: its day total starts again from zero.
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-0", "Number(localStorage.getItem('qoviUsageMs')) < 5000") ==
           std::string("true");
  }));
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
