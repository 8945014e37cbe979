#pragma once
// What the GTK back end's end-to-end tests share: one back end per test process, a loop that
// runs until something happened, a log of commands and a loopback HTTP server.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_backend.h"
#include "support/loopback_server.h"

namespace qovi::e2e {

using nlohmann::json;
namespace platform = qovi::platform;

inline platform::Platform& backend() {
  static std::unique_ptr<platform::gtk::GtkBackend> instance = [] {
    platform::gtk::BackendConfig config{"fr.qovi.e2e", {{"chrome-"}, {"theme"}}};
    auto created = platform::gtk::GtkBackend::create(config);
    if (!created) {
      ADD_FAILURE() << created.error();
      std::abort();
    }
    return std::move(created).value();
  }();
  static platform::Platform p = instance->platform();
  return p;
}

inline platform::WindowOptions window_options(const std::string& label, double width,
                                              double height) {
  platform::WindowOptions options;
  options.label = label;
  options.title = "E2E " + label;
  options.inner_size = {width, height};
  return options;
}

inline platform::WebViewOptions own_view(const std::string& label, Rect bounds,
                                         const std::string& init_script = "") {
  platform::WebViewOptions options;
  options.label = label;
  options.page = "probe.html";
  options.init_script = init_script;
  options.bounds = bounds;
  return options;
}

inline platform::WebViewOptions tab_view(const std::string& label, const std::string& url,
                                         Rect bounds) {
  platform::WebViewOptions options;
  options.label = label;
  options.url = url;
  options.bounds = bounds;
  return options;
}

// Runs the main loop until done() holds; false when the generous limit passed first.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs the loop for a while, for things that must NOT happen to get their chance.
inline void settle(std::chrono::milliseconds span = std::chrono::milliseconds(500)) {
  auto end = std::chrono::steady_clock::now() + span;
  (void)wait_until([&] { return std::chrono::steady_clock::now() > end; });
}

struct Call {
  std::string name;
  json args;
  std::string caller;
};

// The test's command handler: "echo" answers its arguments, "ready" and "report" are recorded.
class CommandLog {
 public:
  platform::CommandHandler handler() {
    return [this](platform::Invocation call) {
      calls_.push_back({call.name, call.args, call.caller});
      if (call.name == "echo") {
        call.resolver->resolve(json{{"got", call.args}});
      } else if (call.name == "ready" || call.name == "report") {
        call.resolver->resolve(nullptr);
      } else {
        return false;
      }
      return true;
    };
  }

  std::vector<Call> of(const std::string& name, const std::string& caller) const {
    std::vector<Call> out;
    for (const Call& c : calls_) {
      if (c.name == name && c.caller == caller) out.push_back(c);
    }
    return out;
  }

  // The first report of this caller that has the key.
  std::optional<json> report(const std::string& caller, const std::string& key) const {
    for (const Call& c : of("report", caller)) {
      if (c.args.contains(key)) return c.args[key];
    }
    return std::nullopt;
  }

  bool has(const std::string& name, const std::string& caller) const {
    return !of(name, caller).empty();
  }

  bool saw(const std::string& name) const {
    for (const Call& c : calls_) {
      if (c.name == name) return true;
    }
    return false;
  }

 private:
  std::vector<Call> calls_;
};

// The label's page has loaded when its page_load hook said Finished; tests wait on this.
struct LoadLog {
  std::vector<std::pair<platform::LoadEvent, std::string>> events;

  std::function<void(platform::LoadEvent, const std::string&)> hook() {
    return [this](platform::LoadEvent event, const std::string& url) {
      events.emplace_back(event, url);
    };
  }

  bool finished(const std::string& url) const {
    for (const auto& [event, at] : events) {
      if (event == platform::LoadEvent::Finished && at == url) return true;
    }
    return false;
  }
};

}  // namespace qovi::e2e
