#pragma once
// Loopback servers for the list downloads' tests: a certificate authority made in the test, an
// HTTPS server with fixed answers (gzip, errors, stalls), and a server that accepts and then says
// nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace qovi::tls_test {

// ca.pem, and srv.pem / srv.key for 127.0.0.1 signed by it, made with the openssl tool in dir.
inline bool make_test_ca(const std::filesystem::path& dir) {
  const std::string d = "'" + dir.string() + "'";
  auto run = [](const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  };
  return run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=qovi-test-ca "
             "-addext basicConstraints=critical,CA:TRUE -keyout " +
             d + "/ca.key -out " + d + "/ca.pem") &&
         run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d +
             "/srv.key -out " + d + "/srv.csr") &&
         run("printf 'subjectAltName=IP:127.0.0.1' > " + d + "/ext.cnf") &&
         run("openssl x509 -req -in " + d + "/srv.csr -CA " + d + "/ca.pem -CAkey " + d +
             "/ca.key -CAcreateserial -days 1 -extfile " + d + "/ext.cnf -out " + d + "/srv.pem");
}

// A loopback listener whose connections are taken one at a time on a thread of its own.
class LoopbackListener {
 public:
  LoopbackListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ok_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
          ::listen(listener_, 8) == 0 &&
          ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    port_ = ntohs(a.sin_port);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  bool ok() const { return ok_; }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Connections whose client closed while the server was still holding them.
  int given_up() const { return given_up_; }
  // Whether a connection is being held right now.
  bool holding() const { return holding_; }

 protected:
  // Runs serve(connection) for each connection until stop().
  template <class F>
  void start(F serve) {
    thread_ = std::thread([this, serve] {
      while (!stopping_) {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        int c = ::accept(listener_, nullptr, nullptr);
        if (c < 0) continue;
        serve(c);
        ::close(c);
      }
    });
  }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  // Sends nothing more and waits for the client to close; false when the server stops first.
  bool hold(int connection) {
    holding_ = true;
    char sink[4096];
    for (;;) {
      pollfd readable{connection, POLLIN, 0};
      int ready = ::poll(&readable, 1, 50);
      if (stopping_) break;
      if (ready <= 0) continue;
      if (::recv(connection, sink, sizeof sink, 0) <= 0) {
        ++given_up_;
        break;
      }
    }
    holding_ = false;
    return !stopping_;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  bool ok_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> holding_{false};
  std::atomic<int> given_up_{0};
  std::thread thread_;
};

// Accepts every connection and never says a word: a TLS handshake that never starts.
class SilentServer : public LoopbackListener {
 public:
  SilentServer() {
    start([this](int c) { hold(c); });
  }
  ~SilentServer() { stop(); }
};

struct Answer {
  std::string status = "200 OK";
  std::string body;
  bool gzip = false;
  // How many bytes of the response go out before the server stalls; none: all of it.
  std::optional<std::size_t> stall_after = std::nullopt;
};

// The status line and headers that go before an answer's body.
inline std::string response_head(const Answer& a) {
  return "HTTP/1.1 " + a.status +
         "\r\nConnection: close\r\nContent-Length: " + std::to_string(a.body.size()) + "\r\n" +
         (a.gzip ? "Content-Encoding: gzip\r\n" : "") + "\r\n";
}

// HTTPS on 127.0.0.1 with srv.pem from make_test_ca; unknown paths answer 404.
class TlsServer : public LoopbackListener {
 public:
  TlsServer(const std::filesystem::path& dir, std::map<std::string, Answer> answers)
      : answers_(std::move(answers)) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    keys_ok_ =
        ctx_ != nullptr &&
        SSL_CTX_use_certificate_file(ctx_, (dir / "srv.pem").c_str(), SSL_FILETYPE_PEM) == 1 &&
        SSL_CTX_use_PrivateKey_file(ctx_, (dir / "srv.key").c_str(), SSL_FILETYPE_PEM) == 1;
    start([this](int c) {
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, c);
      if (SSL_accept(ssl) == 1 && answer(ssl, c)) SSL_shutdown(ssl);
      SSL_free(ssl);
    });
  }
  ~TlsServer() {
    stop();
    SSL_CTX_free(ctx_);
  }
  int served() const { return served_; }
  // Listening, with the certificate and key loaded: otherwise every handshake would fail.
  bool ok() const { return LoopbackListener::ok() && keys_ok_; }

 private:
  bool keys_ok_ = false;
  // False when the answer stalled.
  bool answer(SSL* ssl, int connection) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) return true;
      request.append(buf, static_cast<std::size_t>(n));
    }
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    auto found = answers_.find(path);
    Answer a = found == answers_.end() ? Answer{"404 Not Found", ""} : found->second;
    std::string all = response_head(a) + a.body;
    const std::size_t end = std::min(all.size(), a.stall_after.value_or(all.size()));
    ++served_;
    for (std::size_t at = 0; at < end;) {
      int n = SSL_write(ssl, all.data() + at,
                        static_cast<int>(std::min<std::size_t>(end - at, 1 << 16)));
      if (n <= 0) return true;
      at += static_cast<std::size_t>(n);
    }
    if (end == all.size()) return true;
    hold(connection);
    return false;
  }

  std::map<std::string, Answer> answers_;
  SSL_CTX* ctx_ = nullptr;
  std::atomic<int> served_{0};
};

}  // namespace qovi::tls_test
