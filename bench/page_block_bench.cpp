// A loopback page with 300 sub-resources, about a third of them matched by the real EasyList and
// EasyPrivacy, loaded in the real browser with blocking on and off; and the private memory each
// web process has with the engine against runs without it. Run inside the test desktop:
//   scripts/e2e-session build/bench/page_block_bench [../shared/fixtures/filterlists]
// Without a profile argument it runs itself three times per profile (a browser each) and prints
// the medians:
//   lists    the fixture lists cached, blocking on (timed with blocking on and off)
//   builtin  no lists (the built-in rules only), blocking off
//   none     no image can be written, so no web process loads the extension

#include <malloc.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter/engine.h"
#include "protection/ad_engine.h"
#include "support/browser_harness.h"
#include "support/filter_list_profile.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kLoads = 10;
constexpr int kResources = 300;

std::string g_profile;  // lists, builtin or none

// Path stems the lists' generic rules match on any host (EasyList's banner sizes and script
// names, EasyPrivacy's trackers), and clean ones. Which of them the engine blocks is asked of
// the engine itself, not assumed.
constexpr const char* kAdStems[] = {"728-90.png",        "468x60.gif",           "300x250b.png",
                                    "__utm.gif",         "omniture_tracking.js", "ga-lite.min.js",
                                    "trackingpixel.php", "jquery.overlayad.js"};
constexpr const char* kCleanStems[] = {"photo.png", "logo.gif", "menu.js", "thumb.jpg"};

bool is_script(const std::string& stem) {
  return stem.ends_with(".js");
}

// Resource j of page k: every third one has an ad stem; each page its own paths, so that no
// load is served from the cache. A clean page (for the second site) has only clean stems.
std::string resource(int k, int j, bool clean) {
  std::string stem = (!clean && j % 3 == 0) ? kAdStems[(j / 3) % std::size(kAdStems)]
                                            : kCleanStems[j % std::size(kCleanStems)];
  return "/r" + std::to_string(k) + "/" + std::to_string(j) + "/" + stem;
}

std::string page(int k, bool clean) {
  std::string html = "<!doctype html><title>page</title>";
  for (int j = 0; j < kResources; ++j) {
    std::string path = resource(k, j, clean);
    html +=
        is_script(path) ? "<script async src='" + path + "'></script>" : "<img src='" + path + "'>";
  }
  html += "<script>addEventListener('load', () => { document.title = 'fini " + std::to_string(k) +
          "'; });</script>";
  return html;
}

// Pages 0..2*kLoads for the timed loads; a clean warm-up page for the first site and a clean page
// for the second, which every run loads alike.
constexpr int kWarmUp = 2 * kLoads;
constexpr int kClean = 2 * kLoads + 1;

LoopbackServer& server() {
  static LoopbackServer s([] {
    std::map<std::string, std::string> pages;
    for (int k = 0; k < kWarmUp; ++k) pages["/p" + std::to_string(k) + ".html"] = page(k, false);
    for (int k : {kWarmUp, kClean}) pages["/p" + std::to_string(k) + ".html"] = page(k, true);
    return pages;
  }());
  return s;
}

void figure(const std::string& name, double value) {
  std::printf("figure %s %s %.1f\n", g_profile.c_str(), name.c_str(), value);
  std::fflush(stdout);
}

void set_blocking(bool on) {
  std::string call = std::string("window.__QOVI_BRIDGE.invoke('adblock_set', {enabled: ") +
                     (on ? "true" : "false") + "}).then(() => 'ok')";
  ASSERT_EQ(BrowserHarness::get().report("chrome-0", call), "ok");
}

// Milliseconds from the navigation to the page's load event; a tab not yet open is created on
// the page.
double load(int tab, int k, const std::string& host = "127.0.0.1") {
  static std::set<int> open;
  std::string url = server().url("/p" + std::to_string(k) + ".html");
  url.replace(url.find("127.0.0.1"), 9, host);
  std::string title = "fini " + std::to_string(k);
  auto start = Clock::now();
  if (open.insert(tab).second) {
    BrowserHarness::get().evaluate("chrome-0",
                                   "window.__QOVI_BRIDGE.invoke('tab_create', {win: 0, id: " +
                                       std::to_string(tab) + ", url: " + js(url) + "})");
  } else {
    navigate_tab(0, tab, url);
  }
  EXPECT_TRUE(BrowserHarness::get().wait_event(
      "chrome-0", "title-changed",
      [&](const json& p) { return p["id"] == tab && p["title"] == title; },
      std::chrono::seconds(60)))
      << title;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// --- what the server saw against what the engine blocks ---

struct Served {
  std::size_t all = 0;
  std::size_t blockable = 0;  // requests the engine would have blocked
};

std::set<std::string> blockable_paths(int k) {
  std::set<std::string> out;
  auto engine = BrowserHarness::get().app().state().get<AdEngine>();
  if (!engine) return out;
  std::string page_url = server().url("/p" + std::to_string(k) + ".html");
  for (int j = 0; j < kResources; ++j) {
    std::string path = resource(k, j, false);
    std::string url = server().url(path);
    filter::Request r{url, page_url,
                      is_script(path) ? filter::RequestType::script : filter::RequestType::image};
    if (engine->engine().check(r)) out.insert(path);
  }
  return out;
}

Served served_for(int k) {
  Served s;
  std::string prefix = "/r" + std::to_string(k) + "/";
  std::set<std::string> blockable = blockable_paths(k);
  for (const auto& r : server().requests()) {
    if (!r.target.starts_with(prefix)) continue;
    ++s.all;
    s.blockable += blockable.count(r.target);
  }
  return s;
}

// --- web processes and their private memory ---

// The web processes this browser started, by pid.
std::set<int> web_processes() {
  std::set<int> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the name may hold spaces, so read after the last ')'.
    auto close = line.rfind(')');
    auto open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    std::string comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid() && comm.starts_with("WebKitWebProces")) {
      out.insert(std::stoi(entry.path().filename().string()));
    }
  }
  return out;
}

// Kilobytes by mapping kind; "private" is Private_Clean + Private_Dirty.
struct Memory {
  long rss = 0;
  long priv = 0;
  long image_rss = 0;
  long image_priv = 0;
  long image_shared = 0;
  long extension_priv = 0;  // the extension and the libraries only it brings in
  long heap_priv = 0;       // [heap] and anonymous mappings
  bool extension_loaded = false;
};

long field(const std::string& line, const char* name) {
  long kb = 0;
  std::string format = std::string(name) + ": %ld";
  return std::sscanf(line.c_str(), format.c_str(), &kb) == 1 ? kb : 0;
}

Memory memory_of(int pid) {
  Memory m;
  std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream rollup(dir + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    m.rss += field(line, "Rss");
    m.priv += field(line, "Private_Clean") + field(line, "Private_Dirty");
  }
  std::ifstream smaps(dir + "/smaps");
  std::string path;
  for (std::string line; std::getline(smaps, line);) {
    std::string first = line.substr(0, line.find(' '));
    if (!first.ends_with(':')) {  // a mapping's header: range perms offset dev inode [path]
      std::istringstream header(line);
      std::string skip;
      for (int i = 0; i < 5; ++i) header >> skip;
      path.clear();
      std::getline(header >> std::ws, path);
      if (path.find("libqovi-webext") != std::string::npos) m.extension_loaded = true;
      continue;
    }
    long priv = field(line, "Private_Clean") + field(line, "Private_Dirty");
    if (path.find("engine.img") != std::string::npos) {
      m.image_rss += field(line, "Rss");
      m.image_priv += priv;
      m.image_shared += field(line, "Shared_Clean") + field(line, "Shared_Dirty");
    } else if (path.find("libqovi-webext") != std::string::npos ||
               path.find("libre2") != std::string::npos ||
               path.find("libabsl") != std::string::npos) {
      m.extension_priv += priv;
    } else if (path.empty() || path == "[heap]") {
      m.heap_priv += priv;
    }
  }
  return m;
}

void report_memory(const std::string& who, int pid) {
  Memory m = memory_of(pid);
  figure(who + ".private_kB", static_cast<double>(m.priv));
  figure(who + ".rss_kB", static_cast<double>(m.rss));
  figure(who + ".heap_private_kB", static_cast<double>(m.heap_priv));
  figure(who + ".image_rss_kB", static_cast<double>(m.image_rss));
  figure(who + ".image_private_kB", static_cast<double>(m.image_priv));
  figure(who + ".image_shared_kB", static_cast<double>(m.image_shared));
  figure(who + ".extension_libs_private_kB", static_cast<double>(m.extension_priv));
  EXPECT_EQ(m.extension_loaded, g_profile != "none") << who;
}

// The one pid in after that is not in before; -1 when there is not exactly one.
int started_between(const std::set<int>& before, const std::set<int>& after) {
  std::vector<int> fresh;
  for (int pid : after) {
    if (!before.count(pid)) fresh.push_back(pid);
  }
  return fresh.size() == 1 ? fresh.front() : -1;
}

TEST(PageBlockBench, LoadsAndWebProcessMemory) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  const bool lists = g_profile == "lists";
  set_blocking(lists);
  // The first window's processes: its chrome page and its first tab, which stays empty.
  std::set<int> at_start = web_processes();
  // Tab 1 opens a web process on the first site; its first load is not timed.
  load(1, kWarmUp);
  int first = started_between(at_start, web_processes());
  if (first > 0) report_memory("site1_fresh", first);
  double on_total = 0, off_total = 0;
  // Loads alternate so that both sides see the same warm caches and the same server.
  for (int i = 0; i < kLoads; ++i) {
    if (lists) set_blocking(true);
    on_total += load(1, i);
    if (lists) set_blocking(false);
    off_total += load(1, kLoads + i);
  }
  if (lists) set_blocking(true);
  if (lists) {
    Served on, off;
    for (int i = 0; i < kLoads; ++i) {
      Served a = served_for(i), b = served_for(kLoads + i);
      on.all += a.all, on.blockable += a.blockable;
      off.all += b.all, off.blockable += b.blockable;
    }
    std::size_t expected = 0;
    for (int i = 0; i < kLoads; ++i) expected += blockable_paths(i).size();
    figure("on.mean_load_ms", on_total / kLoads);
    figure("off.mean_load_ms", off_total / kLoads);
    figure("on.requests_served", static_cast<double>(on.all));
    figure("on.blockable_served", static_cast<double>(on.blockable));
    figure("on.blockable_in_pages", static_cast<double>(expected));
    figure("off.requests_served", static_cast<double>(off.all));
    EXPECT_EQ(on.blockable, 0u) << "a request the engine blocks reached the server";
    EXPECT_GT(expected, static_cast<std::size_t>(kLoads * kResources / 4))
        << "the lists no longer match about a third of the page";
  }
  // A second site in a second tab: a web process of its own, on a page the lists leave alone,
  // so that both runs load the same.
  std::set<int> before_second = web_processes();
  load(2, kClean, "localhost");
  int second = started_between(before_second, web_processes());
  figure("web_processes", static_cast<double>(web_processes().size()));
  ASSERT_GT(first, 0) << "the first site's web process was not told apart";
  ASSERT_GT(second, 0) << "the second site's web process was not told apart";
  report_memory("site1", first);
  report_memory("site2", second);
  int n = 0;
  for (int pid : at_start) report_memory("start" + std::to_string(++n), pid);
}

// --- the comparison, run as one child per profile ---

constexpr int kRuns = 3;  // each profile's browser runs; the figures are their medians

using Figures = std::map<std::string, std::vector<double>>;  // "profile name" -> one per run

bool run_profile(const std::string& self, const std::string& profile, const std::string& lists,
                 Figures& out) {
  std::string command = "'" + self + "' " + profile + " '" + lists + "'";
  FILE* child = ::popen(command.c_str(), "r");
  if (!child) return false;
  char line[512];
  while (std::fgets(line, sizeof line, child)) {
    std::istringstream in(line);
    std::string tag, who, name;
    double value = 0;
    if (in >> tag >> who >> name >> value && tag == "figure") {
      out[who.append(" ").append(name)].push_back(value);
    } else {
      std::fputs(line, stderr);
    }
  }
  int status = ::pclose(child);
  if (status != 0)
    std::fprintf(stderr, "the %s browser ended with status %d\n", profile.c_str(), status);
  return status == 0;
}

// What Engine::load allocates over the lists' cached image, as the extension does in each web
// process: the image itself is mapped, so this is the engine's whole heap.
long engine_load_heap_kb(const fs::path& lists) {
  fs::path dir = fs::temp_directory_path() / ("qovi-page-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ListTexts texts{read_text_file(lists / "easylist.txt"),
                  read_text_file(lists / "easyprivacy.txt")};
  auto made = AdEngine::make(texts, dir);
  auto bytes = read_text_file(made->image_file());
  fs::remove_all(dir);
  if (!bytes) return -1;
  auto image = std::as_bytes(std::span(*bytes)).subspan(kImageKeySize);
  struct mallinfo2 before = ::mallinfo2();
  filter::EngineLoad load = filter::Engine::load(image);
  struct mallinfo2 after = ::mallinfo2();
  if (!load.engine) return -1;
  return static_cast<long>((after.uordblks + after.hblkhd - before.uordblks - before.hblkhd) /
                           1024);
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void print_comparison(const Figures& f, long engine_heap) {
  auto v = [&f](const std::string& key) {
    auto it = f.find(key);
    return it == f.end() ? -1.0 : median(it->second);
  };
  double on = v("lists on.mean_load_ms"), off = v("lists off.mean_load_ms");
  std::printf(
      "\nfixture lists, %d loads each of a page with %d sub-resources (median of %d runs)\n",
      kLoads, kResources, kRuns);
  std::printf(
      "  blocking on:  mean load %.1f ms; %.0f requests reached the server, %.0f of the "
      "%.0f the engine blocks\n",
      on, v("lists on.requests_served"), v("lists on.blockable_served"),
      v("lists on.blockable_in_pages"));
  std::printf("  blocking off: mean load %.1f ms; %.0f requests reached the server\n", off,
              v("lists off.requests_served"));
  std::printf("  on / off: %.2f\n", off > 0 ? on / off : 0.0);
  std::printf("\nweb process memory, kB (median of %d runs)\n", kRuns);
  std::printf(
      "  none: no extension; builtin: built-in rules only, off; lists: fixture lists, on\n");
  std::printf("  %-36s %9s %9s %9s\n", "", "none", "builtin", "lists");
  const char* rows[] = {"private_kB",      "heap_private_kB",  "image_rss_kB",
                        "image_shared_kB", "image_private_kB", "extension_libs_private_kB"};
  const char* processes[] = {"site1_fresh", "site1", "site2", "start1", "start2"};
  for (const char* who : processes) {
    for (const char* row : rows) {
      std::string name = std::string(who) + "." + row;
      std::printf("  %-36s %9.0f %9.0f %9.0f\n", name.c_str(), v("none " + name),
                  v("builtin " + name), v("lists " + name));
    }
  }
  std::printf(
      "  (site1_fresh: the first site's process after its first, clean page; site1: the\n"
      "  same after the timed loads, fewer of whose resources load with blocking on;\n"
      "  site2: the second site, the same clean page in every run; start1/2: the chrome\n"
      "  page and the empty first tab)\n");
  std::printf(
      "\nprivate memory the engine adds to a web process (lists - none; goal < 2048 kB):\n");
  for (const char* who : processes) {
    std::string key = std::string(who) + ".private_kB";
    double none = v("none " + key), lists = v("lists " + key), builtin = v("builtin " + key);
    std::printf("  %-11s %+6.0f kB (lists / none %.3f; against builtin %+6.0f kB)\n", who,
                lists - none, none > 0 ? lists / none : 0.0, lists - builtin);
  }
  std::printf("  Engine::load over the cached image allocates %ld kB of heap (mallinfo2)\n",
              engine_heap);
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  namespace e2e = qovi::e2e;
  const std::string first = argc > 1 ? argv[1] : "";
  if (first != "none" && first != "builtin" && first != "lists") {
    // The parent: one browser per profile, each in a process of its own.
    std::string lists = argc > 1 ? first : QOVI_FIXTURES_DIR "/filterlists";
    std::string self = e2e::fs::read_symlink("/proc/self/exe").string();
    e2e::Figures figures;
    bool ok = true;
    for (int run = 0; run < e2e::kRuns; ++run) {
      for (const char* profile : {"none", "builtin", "lists"}) {
        ok = e2e::run_profile(self, profile, lists, figures) && ok;
      }
    }
    e2e::print_comparison(figures, e2e::engine_load_heap_kb(lists));
    return ok ? 0 : 1;
  }
  e2e::g_profile = first;
  const std::string lists = argc > 2 ? argv[2] : "";
  if (first == "lists") {
    auto text = [&lists](const char* name) {
      return qovi::read_text_file(e2e::fs::path(lists) / name);
    };
    auto easylist = text("easylist.txt"), easyprivacy = text("easyprivacy.txt");
    if (!easylist || !easyprivacy) {
      std::fprintf(stderr, "no fixture lists in %s (the shared fixtures folder)\n", lists.c_str());
      return 1;
    }
    if (!e2e::seed_cached_lists({easylist, easyprivacy})) return 1;
  } else if (first == "none") {
    // The image cannot be written over a folder: the web processes get no extension.
    e2e::fs::create_directories(e2e::own_adblock_folder() / qovi::kImageFileName);
  }
  int gtest_argc = 1;
  return e2e::BrowserHarness::main(gtest_argc, argv);
}
