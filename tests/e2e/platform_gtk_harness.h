#pragma once
// What the GTK back end's end-to-end tests share: one back end per test process, a loop that
// runs until something happened, a log of commands and a loopback HTTP server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// An HTTP/1.1 server on 127.0.0.1 that answers fixed pages and records every request.
class LoopbackServer {
 public:
  struct Request {
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
  };

  explicit LoopbackServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackServer() {
    stopping_ = true;
    thread_.join();
    for (std::thread& t : clients_) t.join();
    close(listener_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  std::optional<Request> request_for(const std::string& target) const {
    for (const Request& r : requests()) {
      if (r.target == target) return r;
    }
    return std::nullopt;
  }

 private:
  void serve() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      // The engine may open a connection ahead and send nothing on it: one thread each.
      clients_.emplace_back([this, client] {
        answer(client);
        close(client);
      });
    }
  }

  void answer(int client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{client, POLLIN, 0};
      if (poll(&readable, 1, 50) <= 0) {
        if (stopping_) return;
        continue;
      }
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<size_t>(n));
    }
    Request request = parse(head);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    std::string path = request.target.substr(0, request.target.find('?'));
    auto page = pages_.find(path);
    std::string body = page == pages_.end() ? "not found" : page->second;
    std::string status = page == pages_.end() ? "404 Not Found" : "200 OK";
    std::string response = "HTTP/1.1 " + status +
                           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    send(client, response.data(), response.size(), MSG_NOSIGNAL);
  }

  static Request parse(const std::string& head) {
    Request request;
    size_t line_end = head.find("\r\n");
    std::string line = head.substr(0, line_end);
    size_t first = line.find(' ');
    size_t second = line.find(' ', first + 1);
    request.target = line.substr(first + 1, second - first - 1);
    size_t at = line_end + 2;
    while (at < head.size()) {
      size_t end = head.find("\r\n", at);
      if (end == std::string::npos || end == at) break;
      std::string header = head.substr(at, end - at);
      size_t colon = header.find(':');
      if (colon != std::string::npos) {
        std::string name = header.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t value = header.find_first_not_of(' ', colon + 1);
        request.headers[name] = value == std::string::npos ? "" : header.substr(value);
      }
      at = end + 2;
    }
    return request;
  }

  std::map<std::string, std::string> pages_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> clients_;  // touched by the accepting thread only, then joined
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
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
