/*
 * Puts a whole browser inside a test program and gives the tests ways to drive it. main() builds
 * the back end, the App and the command table into one State, then gives the main thread to the
 * event loop while gtest runs on a second thread. Scripts go out through evaluate(), and page
 * values come back through the e2e_report command into a list that report() polls. Events pass
 * through RecordingEvents, which keeps a copy for wait_event() and hands them on. The accessors
 * read g_state, so they work only while main() has it set.
 */
#include "support/browser_harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "app/command_registry.h"
#include "app/dispatcher.h"
#include "app/onboarding.h"
#include "app/setup_app.h"
#include "platform/gtk/gtk_backend.h"

namespace qovi::e2e {
namespace {

// main() fills these in order, since each builds on the one before: events wraps the back end's
// events, platform refers to *events, app is built on *platform. reports only grows, so an index
// into it stays valid.
struct State {
  std::unique_ptr<platform::gtk::GtkBackend> backend;
  std::unique_ptr<RecordingEvents> events;
  std::unique_ptr<platform::Platform> platform;
  std::unique_ptr<App> app;
  CommandTable table;
  std::string stderr_path;
  std::mutex reports_mutex;
  std::vector<std::string> reports;
  // Set after loop_status, so a reader that sees true also finds the final status.
  std::atomic<bool> loop_ended{false};
  std::atomic<int> loop_status{-1};
};

State* g_state = nullptr;  // the one browser of this test process

// The browser's error output goes to a file the tests can read; the test's own to the terminal.
std::string capture_stderr() {
  // The process id keeps test programs that run at the same time from writing to one file.
  std::string path = "/tmp/qovi-e2e-stderr." + std::to_string(::getpid());
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  // If the file cannot be opened, descriptor 2 is left as it was.
  if (fd >= 0) {
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  return path;
}

}  // namespace

// Each test program starts from data and cache folders of its own, so that what one program left
// there (favourites, history, screen time) cannot change what another one sees.
void BrowserHarness::use_own_folders() {
  static bool done = false;
  // exchange() returns the old value: the first call goes on, later ones stop here. Files seeded
  // before main() therefore stay in the folder that main() uses.
  if (std::exchange(done, true)) return;
  const char* home = std::getenv("HOME");
  // mkdtemp() replaces the six X in place, so it needs a writable string. With HOME unset or empty
  // the template is /tmp/qovi-e2e-XXXXXX.
  std::string base = std::string(home && *home ? home : "/tmp") + "/qovi-e2e-XXXXXX";
  if (!::mkdtemp(base.data())) return;
  // The variable's name is also the folder's name, as in base/XDG_DATA_HOME. setenv() replaces a
  // value inherited from the session.
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    std::string dir = base + "/" + name;
    ::mkdir(dir.c_str(), 0700);
    ::setenv(name, dir.c_str(), 1);
  }
}

void RecordingEvents::emit_to(const std::string& label, const std::string& event,
                              const nlohmann::json& payload) {
  {
    // Recorded before it is sent, so the event is already on record when a page reacts to it. The
    // lock ends before the real call, so sent() never waits for a delivery.
    std::lock_guard lock(mutex_);
    sent_.push_back({label, event, payload});
  }
  real_.emit_to(label, event, payload);
}

void RecordingEvents::emit_all(const std::string& event, const nlohmann::json& payload) {
  {
    std::lock_guard lock(mutex_);
    // wait_event() compares targets exactly, so a broadcast is found only under "*", not under a
    // page's label.
    sent_.push_back({"*", event, payload});
  }
  real_.emit_all(event, payload);
}

std::vector<SentEvent> RecordingEvents::sent() const {
  std::lock_guard lock(mutex_);
  // The copy is made under the lock, so the caller can walk through it while new events arrive.
  return sent_;
}

int BrowserHarness::main(int argc, char** argv, const std::function<void(AppConfig&)>& configure) {
  ::testing::InitGoogleTest(&argc, argv);
  use_own_folders();
  // Never destroyed: the browser's detached threads may use the application until the process ends.
  State& state = *new State;
  AppConfig config = built_in_config();
  // Tests never reach the internet: no filter list and no kids list is fetched.
  config.easylist_url.clear();
  config.easyprivacy_url.clear();
  config.kid_list_sources.clear();
  if (configure) configure(config);
  auto backend = platform::gtk::GtkBackend::create({config.identifier, config.permissions});
  if (!backend) {
    std::fprintf(stderr, "no browser: %s\n", backend.error().c_str());
    return 1;
  }
  state.backend = std::move(*backend);
  platform::Platform real = state.backend->platform();
  state.events = std::make_unique<RecordingEvents>(real.events);
  // The same parts as the back end's platform, except that the recorder stands in for its events.
  // This is what brings the App's events into the record.
  state.platform = std::make_unique<platform::Platform>(
      platform::Platform{real.runtime, real.windows, real.webviews, *state.events, real.bridge,
                         real.os, real.credentials});
  state.app = std::make_unique<App>(*state.platform, config);
  state.table = build_command_table();
  // Lets a test read what a page sees: the page invokes it with the value to report.
  state.table.main("e2e_report", {arg::text("value")}, any_caller,
                   [&state](CallContext&, const Args& a) -> Reply {
                     std::lock_guard lock(state.reports_mutex);
                     state.reports.push_back(a.text("value"));
                     return nlohmann::json(nullptr);
                   });
  real.bridge.set_command_handler([&state](platform::Invocation inv) {
    return dispatch_command(*state.app, state.table, std::move(inv));
  });
  g_state = &state;
  // capture_stderr() replaces descriptor 2, so a duplicate is kept to restore it after the run.
  int saved_stderr = ::dup(STDERR_FILENO);
  state.stderr_path = capture_stderr();
  // Each session has a fresh data folder: without the marker a focused welcome window would
  // take the keyboard from the browser window the tests type into.
  mark_onboarded(*state.app);
  // The message goes to stdout because stderr already points at the capture file.
  if (auto setup = setup_app(*state.app); !setup) {
    std::fprintf(stdout, "setup failed: %s\n", setup.error().c_str());
    return 1;
  }
  int status = 1;
  std::thread tests([&] {
    status = RUN_ALL_TESTS();
    // The exit is posted so that it runs on the main thread, where it ends run_loop() once the
    // tests are through.
    state.app->runtime().post_to_main([&] { state.app->runtime().exit(status); });
  });
  // Blocks the main thread until the browser ends, which a test can also cause by quitting it. The
  // tests may then still be running and see the result through loop_status().
  state.loop_status = state.app->runtime().run_loop();
  state.loop_ended = true;
  // Joined before the steps below, because a test may still read the error file or g_state after
  // the loop has ended. The join also makes status final before it is returned.
  tests.join();
  ::dup2(saved_stderr, STDERR_FILENO);
  ::unlink(state.stderr_path.c_str());
  g_state = nullptr;
  return status;
}

std::optional<int> BrowserHarness::loop_status() const {
  // Until the loop ends loop_status holds its initial -1, which must not pass for a result.
  if (!g_state->loop_ended) return std::nullopt;
  return g_state->loop_status.load();
}

BrowserHarness& BrowserHarness::get() {
  static BrowserHarness harness;
  return harness;
}

App& BrowserHarness::app() {
  return *g_state->app;
}
platform::Platform& BrowserHarness::platform() {
  return *g_state->platform;
}
RecordingEvents& BrowserHarness::events() {
  return *g_state->events;
}

// The result of the evaluation is dropped; a caller that needs an answer uses report().
void BrowserHarness::evaluate(const std::string& label, const std::string& script) {
  on_main([&] { (void)app().webviews().evaluate(label, script); });
}

// done is asked once more after the deadline, so it runs at least once even with a limit of zero,
// and a change during the last sleep still counts. The time done itself takes comes on top of the
// limit.
bool BrowserHarness::wait_until(const std::function<bool()>& done,
                                std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Each poll searches the record from its beginning, so an event sent before the call is found too.
// To wait for a repeated event, match has to tell it from the earlier ones.
std::optional<SentEvent> BrowserHarness::wait_event(
    const std::string& target, const std::string& event,
    const std::function<bool(const nlohmann::json&)>& match, std::chrono::milliseconds limit) {
  std::optional<SentEvent> found;
  wait_until(
      [&] {
        for (const SentEvent& e : events().sent()) {
          if (e.target == target && e.event == event && match(e.payload)) {
            found = e;
            return true;
          }
        }
        return false;
      },
      limit);
  return found;
}

std::string BrowserHarness::error_output() const {
  std::ifstream in(g_state->stderr_path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// When the position cannot be had, the result is a default Point.
Point BrowserHarness::client_origin(const std::string& window_label) {
  auto position = on_main([&] { return app().windows().inner_position(window_label); });
  return position ? *position : Point{};
}

std::optional<std::string> BrowserHarness::report(const std::string& label,
                                                  const std::string& expression,
                                                  std::chrono::milliseconds limit) {
  // The number of reports so far is the index of the answer to come: with 3 stored, the answer is
  // reports[3]. The pages share one list, so calls to report() must not overlap. The lock is
  // released before evaluate(), since the command handler needs it to store the answer.
  size_t before;
  {
    std::lock_guard lock(g_state->reports_mutex);
    before = g_state->reports.size();
  }
  // The expression sits inside a then() callback, so an error thrown at once and a rejected
  // promise both end as "THROWN:" text. String() is there because the command takes its value as
  // text.
  evaluate(label, "Promise.resolve().then(() => (" + expression +
                      ")).then(v => String(v), e => 'THROWN:' + e).then(v => "
                      "window.__QOVI_BRIDGE.invoke('e2e_report', {value: v}))");
  std::optional<std::string> value;
  wait_until(
      [&] {
        std::lock_guard lock(g_state->reports_mutex);
        if (g_state->reports.size() <= before) return false;
        value = g_state->reports[before];
        return true;
      },
      limit);
  return value;
}

int shell(const std::string& command) {
  return std::system(command.c_str());
}

std::string out_dir() {
  const char* dir = std::getenv("QOVI_E2E_OUT");
  return dir ? dir : "/tmp";
}

std::string js(const std::string& text) {
  // A JSON string also serves as a JavaScript literal: quotes, backslashes and line breaks in text
  // come out escaped and cannot end the literal early.
  return nlohmann::json(text).dump();
}

// Window 0 is reached through the page labelled "chrome-0". Only url needs js(), as the two
// numbers cannot break the script.
void navigate_tab(int win, int id, const std::string& url) {
  BrowserHarness::get().evaluate(
      "chrome-" + std::to_string(win),
      "window.__QOVI_BRIDGE.invoke('tab_navigate', {win: " + std::to_string(win) +
          ", id: " + std::to_string(id) + ", url: " + js(url) + "})");
}

bool page_ready(const std::string& label) {
  // An empty optional differs from "complete", so a page that gives no answer within 2 seconds
  // counts as not ready.
  return BrowserHarness::get().report(label, "document.readyState", std::chrono::seconds(2)) ==
         std::string("complete");
}

std::string at(Point p) {
  return std::to_string(p.x) + " " + std::to_string(p.y);
}

}  // namespace qovi::e2e
