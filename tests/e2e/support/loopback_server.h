#pragma once
// A small HTTP/1.0 server on 127.0.0.1 for end-to-end pages. Serves fixed bodies by path and
// records every request line it receives.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qovi::e2e {

class LoopbackServer {
 public:
  // path -> body: JavaScript for paths ending in ".js", HTML for the others
  explicit LoopbackServer(std::map<std::string, std::string> pages);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<std::string> requests() const;

 private:
  void serve();
  void answer(int client);

  std::map<std::string, std::string> pages_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace qovi::e2e
