// The list download against a loopback HTTPS server whose certificate comes from a CA made here.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "protection/filter_list_fetch.h"

namespace qovi {
namespace {

namespace fs = std::filesystem;

struct Answer {
  std::string status = "200 OK";
  std::string body;
  bool gzip = false;
};

std::string gzip(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A CA and a certificate for 127.0.0.1 signed by it, made with the openssl tool.
bool make_certificates(const fs::path& dir) {
  std::string d = dir.string();
  std::string cmd =
      "cd '" + d +
      "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem "
      "-days 2 -subj /CN=qovi-test-ca -addext basicConstraints=critical,CA:TRUE 2>/dev/null && "
      "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 "
      "2>/dev/null && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem "
      "-days 2 -extfile ext.cnf 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

class TlsServer {
 public:
  TlsServer(const fs::path& dir, std::map<std::string, Answer> answers)
      : answers_(std::move(answers)) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx_, (dir / "server.pem").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx_, (dir / "server.key").c_str(), SSL_FILETYPE_PEM);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener_, 8) != 0) {
      ADD_FAILURE() << "no loopback port";
    }
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TlsServer() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
    SSL_CTX_free(ctx_);
  }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  int served() const { return served_; }

 private:
  void serve() {
    while (!stopping_) {
      int c = accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, c);
      if (SSL_accept(ssl) == 1) answer(ssl);
      SSL_shutdown(ssl);
      SSL_free(ssl);
      close(c);
    }
  }
  void answer(SSL* ssl) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) return;
      request.append(buf, static_cast<std::size_t>(n));
    }
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    auto found = answers_.find(path);
    Answer a = found == answers_.end() ? Answer{"404 Not Found", ""} : found->second;
    std::string head = "HTTP/1.1 " + a.status +
                       "\r\nConnection: close\r\nContent-Length: " + std::to_string(a.body.size()) +
                       "\r\n" + (a.gzip ? "Content-Encoding: gzip\r\n" : "") + "\r\n";
    std::string all = head + a.body;
    ++served_;
    for (std::size_t at = 0; at < all.size();) {
      int n = SSL_write(ssl, all.data() + at,
                        static_cast<int>(std::min<std::size_t>(all.size() - at, 1 << 16)));
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }

  std::map<std::string, Answer> answers_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> served_{0};
  std::thread thread_;
};

class ListFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("qovi-fetch-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir / "adblock");
    ASSERT_TRUE(make_certificates(dir));
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string list(const char* name) {
    return read_text_file(dir / "adblock" / name).value_or("<none>");
  }
  void keep(const char* name, const std::string& text) {
    ASSERT_TRUE(write_file_atomic(dir / "adblock" / name, text).ok());
  }
  void fetch(const TlsServer& s, const char* easylist, const char* easyprivacy,
             bool trusted = true) {
    fetch_adblock_lists(dir / "adblock", {s.url(easylist), s.url(easyprivacy),
                                          trusted ? (dir / "ca.pem").string() : ""});
  }
  fs::path dir;
};

TEST_F(ListFetch, BodiesWrittenWholeGzipDecoded) {
  std::string easylist = "! EasyList\r\n||ads.test^\r\n";
  TlsServer s(dir, {{"/el", {"200 OK", gzip(easylist), true}},
                    {"/ep", {"200 OK", "  ||tracker.test^\n\n"}}});
  fetch(s, "/el", "/ep");
  EXPECT_EQ(list("easylist.txt"), easylist);
  EXPECT_EQ(list("easyprivacy.txt"), "  ||tracker.test^\n\n") << "written untrimmed";
}

TEST_F(ListFetch, FailuresKeepTheOldFile) {
  struct Case {
    const char* what;
    Answer answer;
  };
  std::string big(kListBodyCap + 1, 'a');
  std::string truncated = gzip(std::string(200000, 'x') + "\n");
  truncated.resize(truncated.size() / 2);
  const Case cases[] = {
      {"error status", {"500 Internal Server Error", "||x.test^\n"}},
      {"not found", {"404 Not Found", "||x.test^\n"}},
      {"blank body", {"200 OK", " \r\n\t\n"}},
      {"empty body", {"200 OK", ""}},
      {"over the cap", {"200 OK", big}},
      {"over the cap once unpacked", {"200 OK", gzip(big), true}},
      {"truncated gzip", {"200 OK", truncated, true}},
  };
  for (const Case& c : cases) {
    keep("easylist.txt", "old list");
    TlsServer s(dir, {{"/bad", c.answer}, {"/ep", {"200 OK", "||tracker.test^"}}});
    fetch(s, "/bad", "/ep");
    EXPECT_TRUE(list("easylist.txt") == "old list") << c.what;
    EXPECT_EQ(list("easyprivacy.txt"), "||tracker.test^")
        << c.what << ": the other list is still tried";
    fs::remove(dir / "adblock" / "easyprivacy.txt");
  }
}

TEST_F(ListFetch, UntrustedCertificateFetchesNothing) {
  TlsServer s(dir, {{"/el", {"200 OK", "||ads.test^"}}, {"/ep", {"200 OK", "||t.test^"}}});
  fetch(s, "/el", "/ep", /*trusted=*/false);
  EXPECT_EQ(list("easylist.txt"), "<none>");
  EXPECT_EQ(list("easyprivacy.txt"), "<none>");
}

TEST_F(ListFetch, PlainHttpIsRefused) {
  TlsServer s(dir, {});
  fetch_adblock_lists(dir / "adblock", {"http://127.0.0.1:9/el", "", (dir / "ca.pem").string()});
  EXPECT_EQ(list("easylist.txt"), "<none>");
}

TEST(ValidUtf8, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xff", "\xef\xbf\xbd"},
      {"a\xc3", "a\xef\xbf\xbd"},
      {"\xe0\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qovi
