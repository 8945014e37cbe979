#pragma once
// Runs the real browser (GTK back end, real dispatcher and setup) in the test process: the main
// thread runs the event loop, the tests run on a second thread and reach the browser through the
// platform interfaces. Events sent to pages are recorded on their way.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "platform/platform.h"

namespace qovi::e2e {

struct SentEvent {
  std::string target;  // a label, or "*"
  std::string event;
  nlohmann::json payload;
};

class RecordingEvents : public platform::Events {
 public:
  explicit RecordingEvents(platform::Events& real) : real_(real) {}
  void emit_to(const std::string& label, const std::string& event,
               const nlohmann::json& payload) override;
  void emit_all(const std::string& event, const nlohmann::json& payload) override;
  std::vector<SentEvent> sent() const;

 private:
  platform::Events& real_;
  mutable std::mutex mutex_;
  std::vector<SentEvent> sent_;
};

class BrowserHarness {
 public:
  // Builds the browser like the program does, runs every test on a thread, returns its status.
  // configure may change the built-in configuration (after the list addresses are cleared).
  static int main(int argc, char** argv,
                  const std::function<void(AppConfig&)>& configure = nullptr);
  static BrowserHarness& get();
  // Points XDG_DATA_HOME and XDG_CACHE_HOME at fresh folders of this program's own, once; main()
  // calls it, and a program that seeds files before main() calls it first.
  static void use_own_folders();

  App& app();
  platform::Platform& platform();
  RecordingEvents& events();

  template <class F>
  auto on_main(F f) {
    return app().runtime().run_on_main(std::move(f));
  }
  void evaluate(const std::string& label, const std::string& script);

  // Polls until the predicate holds; false when the time runs out.
  static bool wait_until(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(20));
  // The first event to target named event whose payload satisfies match, waited for.
  std::optional<SentEvent> wait_event(const std::string& target, const std::string& event,
                                      const std::function<bool(const nlohmann::json&)>& match,
                                      std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Evaluates a JavaScript expression in an own page (it may be a promise) and returns its text,
  // or "THROWN:" and the error; none when the page does not answer in time.
  std::optional<std::string> report(const std::string& label, const std::string& expression,
                                    std::chrono::milliseconds limit = std::chrono::seconds(20));
  // The browser's status once its event loop has ended (the browser quit); none while it runs.
  // Nothing can be asked of the browser after that, so only a program's last test waits for it.
  std::optional<int> loop_status() const;
  // What the browser wrote to the error output so far.
  std::string error_output() const;
  // The window's client area on the screen, in physical pixels.
  Point client_origin(const std::string& window_label);
};

// Runs a shell command (xdotool, import); its exit status.
int shell(const std::string& command);
// Where screenshots go.
std::string out_dir();
// A JavaScript string literal holding text.
std::string js(const std::string& text);
// Asks window win's chrome to navigate its tab id, as the chrome page itself does.
void navigate_tab(int win, int id, const std::string& url);
// Whether an own page has loaded its document (asked with a short wait).
bool page_ready(const std::string& label);
// A screen point as xdotool takes it.
std::string at(Point p);

}  // namespace qovi::e2e
