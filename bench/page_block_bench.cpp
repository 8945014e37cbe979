// A loopback page with 300 sub-resources, a third of them blocked by the test list, loaded 10
// times in the real browser with blocking on and 10 times with it off. Prints the mean load
// times, the requests that reached the server, and what the engine's image costs each web
// process. Run inside the test desktop:
//   scripts/e2e-session build/bench/page_block_bench

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/browser_harness.h"
#include "support/filter_list_profile.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kLoads = 10;
constexpr int kResources = 300;

// Page k: its own resource paths, so that no load is served from the cache.
std::string page(int k) {
  std::string html = "<!doctype html><title>page</title>";
  for (int j = 0; j < kResources; ++j) {
    std::string dir = "/r" + std::to_string(k) + (j % 3 == 0 ? "/ads/" : "/img/");
    html += "<img src='" + dir + std::to_string(j) + ".png'>";
  }
  html += "<script>addEventListener('load', () => { document.title = 'fini " + std::to_string(k) +
          "'; });</script>";
  return html;
}

LoopbackServer& server() {
  static LoopbackServer s([] {
    std::map<std::string, std::string> pages;
    for (int k = 0; k < 2 * kLoads; ++k) pages["/p" + std::to_string(k) + ".html"] = page(k);
    return pages;
  }());
  return s;
}

std::size_t requests_under(const std::string& prefix) {
  std::size_t n = 0;
  for (const auto& r : server().requests()) n += r.target.starts_with(prefix) ? 1 : 0;
  return n;
}

void set_blocking(bool on) {
  std::string call = std::string("window.__QOVI_BRIDGE.invoke('adblock_set', {enabled: ") +
                     (on ? "true" : "false") + "}).then(() => 'ok')";
  ASSERT_EQ(BrowserHarness::get().report("chrome-0", call), "ok");
}

// Mean milliseconds from the navigation to the page's load event, over pages first..first+9.
double load_all(int first) {
  double total = 0;
  for (int k = first; k < first + kLoads; ++k) {
    std::string title = "fini " + std::to_string(k);
    auto start = Clock::now();
    navigate_tab(0, 0, server().url("/p" + std::to_string(k) + ".html"));
    EXPECT_TRUE(BrowserHarness::get().wait_event(
        "chrome-0", "title-changed", [&](const json& p) { return p["title"] == title; }));
    total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  return total / kLoads;
}

// The engine image's mappings in each process: shared and private kilobytes.
void print_image_memory() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream smaps(entry.path() / "smaps");
    std::string line;
    bool in_image = false;
    long shared = 0, priv = 0;
    while (std::getline(smaps, line)) {
      if (line.find(" /") != std::string::npos || line.find('-') < 16) {
        in_image = line.find("engine.img") != std::string::npos;
        continue;
      }
      long kb = 0;
      if (!in_image) continue;
      if (std::sscanf(line.c_str(), "Shared_Clean: %ld", &kb) == 1) shared += kb;
      if (std::sscanf(line.c_str(), "Private_Clean: %ld", &kb) == 1) priv += kb;
      if (std::sscanf(line.c_str(), "Private_Dirty: %ld", &kb) == 1) priv += kb;
    }
    if (shared + priv > 0) {
      std::printf("process %s: engine image %ld kB shared, %ld kB private\n",
                  entry.path().filename().c_str(), shared, priv);
    }
  }
}

TEST(PageBlockBench, BlockingOnAgainstOff) {
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return BrowserHarness::get().report("chrome-0", "document.readyState",
                                        std::chrono::seconds(2)) == std::string("complete");
  }));
  set_blocking(true);
  double on = load_all(0);
  std::size_t on_ads = 0, on_all = server().requests().size();
  for (int k = 0; k < kLoads; ++k) on_ads += requests_under("/r" + std::to_string(k) + "/ads/");
  set_blocking(false);
  double off = load_all(kLoads);
  std::size_t off_all = server().requests().size() - on_all;
  std::printf(
      "blocking on:  mean load %.1f ms, %zu requests reached the server (%zu blocked ones)\n", on,
      on_all, on_ads);
  std::printf("blocking off: mean load %.1f ms, %zu requests reached the server\n", off, off_all);
  print_image_memory();
  EXPECT_EQ(on_ads, 0u);
  // A second tab on another site starts a second web process mapping the same file.
  std::string url = server().url("/p0.html");
  url.replace(url.find("127.0.0.1"), 9, "localhost");
  BrowserHarness::get().evaluate(
      "chrome-0",
      "window.__QOVI_BRIDGE.invoke('tab_create', {win: 0, id: 1, url: " + js(url) + "})");
  EXPECT_TRUE(BrowserHarness::get().wait_event("chrome-0", "title-changed", [](const json& p) {
    return p["id"] == 1 && p["title"] == "fini 0";
  }));
  std::printf("with a second tab:\n");
  print_image_memory();
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::run_with_filter_list(argc, argv, "! Bench list\n/ads/*\n");
}
