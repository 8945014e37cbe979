/*
 * Serves a fixed set of pages over HTTP on the loopback address and records the first line of each
 * request. The constructor listens and starts one thread, which answers connections one after
 * another until the destructor sets stop_. The tests and that thread share requests_ under mutex_.
 */
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace qovi::e2e {

LoopbackServer::LoopbackServer(std::map<std::string, std::string> pages)
    : pages_(std::move(pages)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, so the system picks a free one; getsockname() below reads it back for url().
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0) {
    throw std::runtime_error("loopback server: cannot listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  // The thread looks at stop_ between connections, at most 100 ms apart when idle. The listener is
  // closed only after the join, when nothing polls it any more.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    int client = ::accept(listener_, nullptr, nullptr);
    if (client >= 0) answer(client);
  }
}

void LoopbackServer::answer(int client) {
  std::string request;
  char buf[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd p{client, POLLIN, 0};
    // Two seconds of silence end the reading, so an idle connection cannot hold up the next ones
    // for good.
    if (::poll(&p, 1, 2000) <= 0) break;
    ssize_t n = ::read(client, buf, sizeof buf);
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
  }
  std::string line = request.substr(0, request.find("\r\n"));
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(line);
  }
  std::string path;
  if (size_t sp = line.find(' '); sp != std::string::npos) {
    // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so 6 characters from index 4 give
    // "/a?x=1".
    path = line.substr(sp + 1, line.find(' ', sp + 1) - sp - 1);
  }
  // The query is cut off for the lookup; without a '?' substr() keeps the whole path.
  auto page = pages_.find(path.substr(0, path.find('?')));
  std::string body = page != pages_.end() ? page->second : "<title>404</title>absent";
  std::string head = std::string("HTTP/1.0 ") +
                     (page != pages_.end() ? "200 OK" : "404 Not Found") +
                     "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  std::string out = head + body;
  const char* data = out.data();
  size_t left = out.size();
  // write() may take only part of the data, so the rest is sent in further rounds.
  while (left > 0) {
    ssize_t n = ::write(client, data, left);
    if (n <= 0) break;
    data += n;
    left -= static_cast<size_t>(n);
  }
  ::close(client);
}

}  // namespace qovi::e2e
