// The list download against a loopback HTTPS server whose certificate comes from a CA made here.
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "common/tls_test_server.h"
#include "protection/filter_list_fetch.h"
#include "url/percent_encode.h"

namespace qovi {
namespace {

namespace fs = std::filesystem;
using tls_test::Answer;
using tls_test::SilentServer;
using tls_test::TlsServer;

// Packs the text in one call. Z_FINISH can complete in a single step only if the output buffer is
// large enough, which is why it is sized from deflateBound and then cut to the bytes really
// produced.
std::string gzip(const std::string& text) {
  z_stream z{};
  // The 31 is 15 for the largest window plus 16, which asks zlib for a gzip header and trailer
  // instead of its own wrapper.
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

// Every test makes its own authority and adblock folder and deletes both at the end, so a list is
// absent until the test keeps or fetches one.
class ListFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("qovi-fetch-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir / "adblock");
    ASSERT_TRUE(tls_test::make_test_ca(dir));
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string list(const char* name) {
    // The marker tells a missing file apart from one that exists but is empty.
    return read_text_file(dir / "adblock" / name).value_or("<none>");
  }
  void keep(const char* name, const std::string& text) {
    ASSERT_TRUE(write_file_atomic(dir / "adblock" / name, text).ok());
  }
  // Time-outs kept short: a stalled server gives up within a second or two.
  void fetch(const std::string& easylist, const std::string& easyprivacy, bool trusted = true) {
    FetchOptions options;
    options.connect_timeout = std::chrono::seconds(1);
    options.read_timeout = std::chrono::seconds(1);
    // Without this the test authority is unknown to the client, and the server's certificate
    // cannot be verified.
    if (trusted) options.ca_file = (dir / "ca.pem").string();
    fetch_adblock_lists(dir / "adblock", {easylist, easyprivacy, options});
  }
  void fetch(const TlsServer& s, const char* easylist, const char* easyprivacy,
             bool trusted = true) {
    fetch(s.url(easylist), s.url(easyprivacy), trusted);
  }
  fs::path dir;
};

TEST_F(ListFetch, BodiesWrittenWholeGzipDecoded) {
  // The CRLF line ends would show any newline conversion between the unpacked body and the file.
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
  // One byte over the cap, the smallest body that must be refused. Packed, the same text is tiny,
  // so that row passes only if the cap also applies to the unpacked size.
  std::string big(kListBodyCap + 1, 'a');
  std::string truncated = gzip(std::string(200000, 'x') + "\n");
  // Half the stream is gone, including the gzip trailer, so unpacking can yield some text but
  // never reaches a proper end.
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
    // Put back for each row, so every failure is tested against an existing file.
    keep("easylist.txt", "old list");
    TlsServer s(dir, {{"/bad", c.answer}, {"/ep", {"200 OK", "||tracker.test^"}}});
    fetch(s, "/bad", "/ep");
    // Compared inside EXPECT_TRUE so that a failure does not print a body of more than the cap.
    EXPECT_TRUE(list("easylist.txt") == "old list") << c.what;
    EXPECT_EQ(list("easyprivacy.txt"), "||tracker.test^")
        << c.what << ": the other list is still tried";
    // Removed so that the next row's check needs a new download and cannot pass on this one's
    // file.
    fs::remove(dir / "adblock" / "easyprivacy.txt");
  }
}

// Without time-outs each of these would hold the list thread for good.
TEST_F(ListFetch, StalledServersAreGivenUpAndTheOldFileKept) {
  // The body is 10 + 4000 + 1 = 4011 bytes, so a stall 2000 bytes past the headers falls well
  // inside it, after part of the list has arrived.
  const Answer whole{"200 OK", "||x.test^\n" + std::string(4000, '!') + "\n"};
  const std::size_t head = tls_test::response_head(whole).size();
  struct Case {
    const char* what;
    std::optional<std::size_t> stall_after;  // none: a server that never starts the handshake
  };
  const Case cases[] = {
      {"accepts, then says nothing", std::nullopt},
      {"reads the request, never answers", 0},
      {"sends the headers, then stalls mid-body", head + 2000},
  };
  for (const Case& c : cases) {
    keep("easylist.txt", "old list");
    SilentServer silent;
    Answer stalled = whole;
    stalled.stall_after = c.stall_after;
    TlsServer s(dir, {{"/el", stalled}, {"/ep", {"200 OK", "||tracker.test^"}}});
    // A row without a stall point goes to the silent server, the others to the TLS server. The
    // second list comes from the TLS server in each row, which shows that one stall does not end
    // the run.
    fetch(c.stall_after ? s.url("/el") : silent.url("/el"), s.url("/ep"));
    EXPECT_EQ(list("easylist.txt"), "old list") << c.what;
    EXPECT_EQ(list("easyprivacy.txt"), "||tracker.test^") << c.what << ": the next list is fetched";
    EXPECT_EQ(c.stall_after ? s.given_up() : silent.given_up(), 1) << c.what;
    fs::remove(dir / "adblock" / "easyprivacy.txt");
  }
}

TEST_F(ListFetch, UntrustedCertificateFetchesNothing) {
  TlsServer s(dir, {{"/el", {"200 OK", "||ads.test^"}}, {"/ep", {"200 OK", "||t.test^"}}});
  // Both answers would be accepted from a trusted server, so the certificate alone keeps the files
  // from appearing.
  fetch(s, "/el", "/ep", /*trusted=*/false);
  EXPECT_EQ(list("easylist.txt"), "<none>");
  EXPECT_EQ(list("easyprivacy.txt"), "<none>");
}

TEST_F(ListFetch, PlainHttpIsRefused) {
  TlsServer s(dir, {});
  fetch("http://127.0.0.1:9/el", "");
  EXPECT_EQ(list("easylist.txt"), "<none>");
}

// Each byte that cannot belong to a valid sequence gives one replacement character. E0 80 80 is an
// overlong form, ED A0 80 a surrogate and F4 90 80 80 lies above U+10FFFF; the lead byte is
// rejected and each following byte is then stray, giving three, three and four. A cut-off sequence
// such as a lone C3 gives one, and a NUL is kept.
TEST(ListText, InvalidBytesBecomeReplacementCharacters) {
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
  for (const Case& c : cases) EXPECT_EQ(url::utf8_replace_invalid(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qovi
