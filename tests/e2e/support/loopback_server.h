/*
 * Serves test pages over HTTP from the loopback address and lets a test write chosen answers
 * itself. The constructor listens and starts serve(), which gives each accepted connection its own
 * thread. There answer() reads the request head, records it, and either hands the connection to a
 * stream or sends a page. Tests read copies of the records, taken under mutex_. The destructor
 * waits for the connection threads, so a stream function has to return by itself.
 */
#pragma once
// A loopback HTTP server for end-to-end pages.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qovi::e2e {

// An HTTP/1.1 server on 127.0.0.1 that answers fixed pages (JavaScript for paths ending in
// ".js", HTML for the others) and records every request. A stream path's answer is written by
// the test itself, piece by piece (slow bodies, wrong lengths, connections dropped halfway).
class LoopbackServer {
 public:
  using Stream = std::function<void(int connection)>;
  // Keys are paths without a query, and a stream wins over a page of the same path. It runs on the
  // connection's own thread and must leave the connection open, since serve() closes it
  // afterwards.
  struct Streams {
    std::map<std::string, Stream> by_path;
  };

  struct Request {
    // Kept as sent, query included, so request_for() must be given "/a?x=1" and not just "/a".
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
  };

  explicit LoopbackServer(std::map<std::string, std::string> pages, Streams streams = {})
      : pages_(std::move(pages)), streams_(std::move(streams.by_path)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port, which getsockname() reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started in the constructor's body, when the members declared after thread_ exist as well;
    // the new thread uses them.
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackServer() {
    stopping_ = true;
    // The accepting thread goes first: once it has ended, clients_ can no longer grow while the
    // loop below walks through it.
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

  // Sends all of text; false when the connection is gone.
  static bool send_text(int connection, const std::string& text) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error result; otherwise SIGPIPE
    // could end the whole test process.
    return send(connection, text.data(), text.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(text.size());
  }

  // Returns the earliest record when a target was requested more than once.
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
      // The timeout is what lets the loop notice stopping_ when no connection comes in.
      if (poll(&ready, 1, 50) <= 0) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      // The engine may open a connection ahead and send nothing on it: one thread each.
      clients_.emplace_back([this, client] {
        answer(client);
        // Closed here because answer() returns from several places.
        close(client);
      });
    }
  }

  void answer(int client) {
    std::string head;
    char buffer[4096];
    // The head may arrive in several pieces, so the whole text is searched again after each one.
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{client, POLLIN, 0};
      // Silence is no error here: a connection opened ahead is kept until it sends something or
      // the server stops.
      if (poll(&readable, 1, 50) <= 0) {
        if (stopping_) return;
        continue;
      }
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      // The other side closed or failed before a full head arrived, so nothing is recorded.
      if (n <= 0) return;
      head.append(buffer, static_cast<size_t>(n));
    }
    Request request = parse(head);
    {
      std::lock_guard lock(mutex_);
      // Recorded before the answer goes out, so a test that sees the page loaded also finds its
      // request.
      requests_.push_back(request);
    }
    std::string path = request.target.substr(0, request.target.find('?'));
    if (auto stream = streams_.find(path); stream != streams_.end()) {
      stream->second(client);
      return;
    }
    auto page = pages_.find(path);
    std::string body = page == pages_.end() ? "not found" : page->second;
    std::string status = page == pages_.end() ? "404 Not Found" : "200 OK";
    const char* type = path.ends_with(".js") ? "text/javascript" : "text/html";
    std::string response = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                           "; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
    send(client, response.data(), response.size(), MSG_NOSIGNAL);
  }

  // Needs a head that holds the blank line, which answer() has made sure of, so line_end is a real
  // position.
  static Request parse(const std::string& head) {
    Request request;
    size_t line_end = head.find("\r\n");
    std::string line = head.substr(0, line_end);
    size_t first = line.find(' ');
    size_t second = line.find(' ', first + 1);
    // For "GET /a.js HTTP/1.1" the spaces are at 3 and 9, so 5 characters from index 4 give
    // "/a.js".
    request.target = line.substr(first + 1, second - first - 1);
    size_t at = line_end + 2;
    while (at < head.size()) {
      size_t end = head.find("\r\n", at);
      // A line end right at the start of a line is the blank line that closes the headers.
      if (end == std::string::npos || end == at) break;
      std::string header = head.substr(at, end - at);
      size_t colon = header.find(':');
      if (colon != std::string::npos) {
        std::string name = header.substr(0, colon);
        // tolower() is undefined for negative values, which a plain char can hold, hence the cast
        // to unsigned char.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t value = header.find_first_not_of(' ', colon + 1);
        // In "Accept: text/html" the colon is at 6 and the value starts at 8. A header with no
        // value is stored as "", and a repeated one keeps its last value.
        request.headers[name] = value == std::string::npos ? "" : header.substr(value);
      }
      at = end + 2;
    }
    return request;
  }

  // Both maps stay unchanged once the constructor has filled them, so the connection threads read
  // them without a lock.
  std::map<std::string, std::string> pages_;
  std::map<std::string, Stream> streams_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> clients_;  // touched by the accepting thread only, then joined
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
};

}  // namespace qovi::e2e
