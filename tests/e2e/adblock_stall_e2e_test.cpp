// The real browser whose list download meets stalled servers: a blank cached EasyList starts the
// download, whose first server accepts and says nothing and whose second sends its headers and
// then stalls mid-body. The browser blocks with the list it has, gives the first server up and
// moves on, keeps the cached files, and quits while the second download still hangs.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "common/tls_test_server.h"
#include "support/browser_harness.h"
#include "support/filter_list_profile.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kBlankEasylist = " \n";
constexpr const char* kCachedEasyprivacy = "! cached\n/ads/*\n";

BrowserHarness& browser() {
  return BrowserHarness::get();
}

LoopbackServer& pages() {
  static LoopbackServer s({{"/page.html",
                            "<!doctype html><title>Pub</title>"
                            "<img src='/ads/banner.png'><img src='/ok.png'>"
                            "<script>addEventListener('load', () => "
                            "{ document.title = 'fini'; });</script>"},
                           {"/ok.png", ""}});
  return s;
}

// The test authority's folder, made once; empty when openssl could not make it.
const fs::path& ca_dir() {
  static const fs::path dir = [] {
    char name[] = "/tmp/qovi-stall-XXXXXX";
    if (!::mkdtemp(name) || !tls_test::make_test_ca(name)) return fs::path();
    return fs::path(name);
  }();
  return dir;
}

// The servers are left running to the end of the process: the browser's list thread may still
// be talking to them while the process ends.
tls_test::SilentServer& silent() {
  static auto* s = new tls_test::SilentServer();
  return *s;
}

tls_test::TlsServer& mid_body() {
  static auto* s = [] {
    tls_test::Answer list{"200 OK", "||fetched.test^\n" + std::string(100000, '!') + "\n"};
    list.stall_after = tls_test::response_head(list).size() + 1000;
    return new tls_test::TlsServer(ca_dir(), {{"/easyprivacy.txt", list}});
  }();
  return *s;
}

fs::path adblock_folder() {
  return fs::path(std::getenv("XDG_DATA_HOME")) / "fr.qovi.browser" / "adblock";
}

class AdblockStall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  }
};

TEST_F(AdblockStall, TheCachedListBlocksWhileTheDownloadHangs) {
  // The second server holds the thread mid-body: the first was given up after its time-out.
  ASSERT_TRUE(BrowserHarness::wait_until([] { return mid_body().holding(); }));
  navigate_tab(0, 0, pages().url("/page.html"));
  ASSERT_TRUE(browser().wait_event("chrome-0", "title-changed",
                                   [](const json& p) { return p["title"] == "fini"; }));
  EXPECT_TRUE(pages().request_for("/ok.png"));
  EXPECT_FALSE(pages().request_for("/ads/banner.png"));
}

TEST_F(AdblockStall, TheCachedFilesStay) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return mid_body().holding(); }));
  EXPECT_EQ(read_text_file(adblock_folder() / "easylist.txt"), kBlankEasylist);
  EXPECT_EQ(read_text_file(adblock_folder() / "easyprivacy.txt"), kCachedEasyprivacy);
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  namespace e2e = qovi::e2e;
  if (e2e::ca_dir().empty() || !e2e::silent().ok() || !e2e::mid_body().ok()) {
    std::fprintf(stderr, "the stalled servers did not start (openssl?)\n");
    return 1;
  }
  if (!e2e::seed_cached_lists({e2e::kBlankEasylist, e2e::kCachedEasyprivacy})) return 1;
  int status = e2e::BrowserHarness::main(argc, argv, [](qovi::AppConfig& config) {
    config.easylist_url = e2e::silent().url("/easylist.txt");
    config.easyprivacy_url = e2e::mid_body().url("/easyprivacy.txt");
    config.filter_list_ca_file = (e2e::ca_dir() / "ca.pem").string();
    // Short enough for the silent server to be given up during the tests; the read time-out
    // keeps its 45 s, so the browser quits in the middle of the stalled body.
    config.filter_list_connect_timeout = std::chrono::seconds(1);
  });
  if (!e2e::mid_body().holding()) {
    std::fprintf(stderr, "the download was no longer stalled when the browser quit\n");
    status = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(e2e::ca_dir(), ec);
  return status;
}
