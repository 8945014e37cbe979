// Downloads on the real engine: where the file lands, its progress, its record, and what a
// broken transfer leaves behind.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "app/file_io.h"
#include "support/browser_harness.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Together these make a body of 4096 * 12 = 49152 bytes, the size the slow download must have on
// disk and in its record.
constexpr size_t kChunk = 4096;
constexpr int kChunks = 12;

BrowserHarness& browser() {
  return BrowserHarness::get();
}

// length_header goes in as it is, so it must be a whole header line with its own CRLF. The name is
// not escaped either, which lets a test send one with path parts.
std::string attachment(const std::string& name, const std::string& length_header) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
         "Content-Disposition: attachment; filename=\"" +
         name + "\"\r\n" + length_header + "Connection: close\r\n\r\n";
}

void pause_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Chunked, with no length: the size is known only at the end.
void slow(int c) {
  if (!LoopbackServer::send_text(c, attachment("report.pdf", "Transfer-Encoding: chunked\r\n"))) {
    return;
  }
  // A chunk's size line is in hexadecimal: 4096 is sent as "1000".
  std::stringstream size;
  size << std::hex << kChunk;
  for (int i = 0; i < kChunks; ++i) {
    // Twelve pauses of 150 ms stretch the transfer to at least 1.8 seconds, which leaves time for
    // progress with bytes received to be reported before the end.
    pause_ms(150);
    if (!LoopbackServer::send_text(c, size.str() + "\r\n" + std::string(kChunk, 'x') + "\r\n")) {
      return;
    }
  }
  // The chunk of size zero marks a complete body. Without it the closed connection would look like
  // a broken transfer.
  LoopbackServer::send_text(c, "0\r\n\r\n");
}

// Promises far more than it sends, then hangs up.
void dropped(int c) {
  // 200000 bytes are announced and at most 5 * 4096 = 20480 are sent, so the client can tell from
  // the length that the body was cut short.
  if (!LoopbackServer::send_text(c, attachment("broken.bin", "Content-Length: 200000\r\n"))) return;
  for (int i = 0; i < 5; ++i) {
    pause_ms(100);
    if (!LoopbackServer::send_text(c, std::string(kChunk, 'y'))) return;
  }
  // Ends both directions of the connection at once, without closing the descriptor.
  shutdown(c, SHUT_RDWR);
}

void climbing(int c) {
  LoopbackServer::send_text(c, attachment("../../evil.txt", "Content-Length: 5\r\n") + "owned");
}

void small(int c) {
  LoopbackServer::send_text(c, attachment("prive.txt", "Content-Length: 5\r\n") + "prive");
}

// Built on the first call and shared by the tests after it, so its address stays the same through
// the run. The handlers write the raw response, headers included, to the socket they are given.
LoopbackServer& server() {
  static LoopbackServer s(
      {}, {{{"/slow", slow}, {"/drop", dropped}, {"/evil", climbing}, {"/private", small}}});
  return s;
}

fs::path downloads() {
  return *browser().app().os().downloads_dir();
}

// The chrome opens a tab on the address, as for a page's window.open.
void open_tab(const std::string& url) {
  browser().app().events().emit_to("chrome-0", "open-tab", {{"url", url}});
}

// The name is the one the browser settled on, such as "report (1).pdf", which can differ from the
// one the server sent.
std::optional<SentEvent> finished(const std::string& name) {
  return browser().wait_event("chrome-0", "download-finished",
                              [&](const json& p) { return p["name"] == name; });
}

std::optional<json> record_named(const std::string& name) {
  auto path = data_file_path(browser().app(), "downloads.json");
  if (!path) return std::nullopt;
  // A file that cannot be read counts as an empty list. With exceptions turned off, bad JSON gives
  // a discarded value, which is not an array and so ends as nullopt.
  json records = json::parse(read_text_file(*path).value_or("[]"), nullptr, false);
  if (!records.is_array()) return std::nullopt;
  for (const json& r : records) {
    // The type is checked first because looking up a key in a JSON value that is not an object
    // throws. With several records of one name, the first is returned.
    if (r.is_object() && r["name"] == name) return r;
  }
  return std::nullopt;
}

TEST(Downloads, SlowDownloadInANewTabLandsUnderAFreeNameAndIsRecorded) {
  fs::create_directories(downloads());
  // Takes the name the server will propose, so the download has to move to "report (1).pdf". The
  // old content is checked at the end to show it was not overwritten.
  std::ofstream(downloads() / "report.pdf") << "old";
  open_tab(server().url("/slow"));

  auto started = browser().wait_event("chrome-0", "download-started",
                                      [](const json& p) { return p["name"] == "report (1).pdf"; });
  ASSERT_TRUE(started);
  EXPECT_EQ(started->payload["close"], true) << "the tab never showed a page";
  uint64_t id = started->payload["id"].get<uint64_t>();
  // Rebuilds the label of the tab's webview from the event: tab 3 gives "content-0-3".
  std::string tab = "content-0-" + std::to_string(started->payload["tab"].get<int64_t>());
  EXPECT_TRUE(BrowserHarness::wait_until([&] {
    return !browser().on_main([&] { return browser().app().webviews().exists(tab); });
  })) << "the chrome closes a tab opened only for the download";

  // The payload is a list of downloads, so the entry is found by the id of the started event. The
  // chunked response announces no total, hence the test on received bytes alone.
  auto progress = browser().wait_event("*", "download-progress", [&](const json& list) {
    for (const json& d : list) {
      if (d["id"] == id && d["received"].get<uint64_t>() > 0) return true;
    }
    return false;
  });
  EXPECT_TRUE(progress) << "no progress with bytes received";

  auto end = finished("report (1).pdf");
  ASSERT_TRUE(end);
  EXPECT_EQ(end->payload["success"], true);
  EXPECT_EQ(fs::file_size(downloads() / "report (1).pdf"), kChunk * kChunks);
  EXPECT_EQ(read_text_file(downloads() / "report.pdf"), "old");
  // record_named reads the file once, with no retry, so the record must already be on disk when
  // download-finished arrives.
  auto record = record_named("report (1).pdf");
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["success"], true);
  EXPECT_EQ((*record)["size"], kChunk * kChunks);
  EXPECT_EQ((*record)["path"], (downloads() / "report (1).pdf").string());
  EXPECT_EQ((*record)["url"], server().url("/slow"));
  EXPECT_TRUE((*record)["start"].is_number());
}

TEST(Downloads, ADroppedConnectionIsRecordedAsFailedAndLeavesNoFile) {
  open_tab(server().url("/drop"));
  auto end = finished("broken.bin");
  ASSERT_TRUE(end);
  EXPECT_EQ(end->payload["success"], false);
  auto record = record_named("broken.bin");
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["success"], false);
  // The bytes that did arrive are not reported as a size: a failed record holds null.
  EXPECT_TRUE((*record)["size"].is_null());
  EXPECT_FALSE(fs::exists(downloads() / "broken.bin"));
}

TEST(Downloads, ANameThatClimbsOutStaysInTheDownloadsFolder) {
  open_tab(server().url("/evil"));
  // Matches on a part of the name, because how the path parts are cleaned up is left to the
  // browser. The exact name is then taken from the event for the later checks.
  auto started = browser().wait_event("chrome-0", "download-started", [](const json& p) {
    return p["name"].get<std::string>().find("evil") != std::string::npos;
  });
  ASSERT_TRUE(started);
  std::string name = started->payload["name"];
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  ASSERT_TRUE(finished(name));
  EXPECT_EQ(read_text_file(downloads() / name), "owned");
  // This is where "../../evil.txt" would land if it were joined to the downloads folder as sent.
  EXPECT_FALSE(fs::exists(downloads().parent_path().parent_path() / "evil.txt"));
}

TEST(Downloads, AnOwnPageSavesBlobAndDataAddressesWithoutARecord) {
  // A click on a temporary link with a download attribute starts each save, as the browser's own
  // pages can do without a server.
  browser().evaluate("chrome-0",
                     "const save = (href, name) => {"
                     "  const a = document.createElement('a');"
                     "  a.href = href; a.download = name; document.body.append(a); a.click();"
                     "  a.remove();"
                     "};"
                     "save(URL.createObjectURL(new Blob(['favoris'], {type: 'text/html'})),"
                     "     'favoris-qovi.html');"
                     // A second navigation at once would cancel the first before it is a download.
                     "setTimeout(() => save('data:text/plain,note', 'note.txt'), 1000);");
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    return read_text_file(downloads() / "favoris-qovi.html") == "favoris" &&
           read_text_file(downloads() / "note.txt") == "note";
  }));
  // The page must still be at its own address: a save handled as a plain navigation would have
  // replaced the chrome.
  auto url = browser().on_main([] { return browser().app().webviews().url("chrome-0"); });
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->starts_with("qovi://app/index.html")) << *url;
  EXPECT_FALSE(record_named("favoris-qovi.html"));
  for (const SentEvent& e : browser().events().sent()) {
    EXPECT_FALSE(e.event == "download-started" && e.payload["name"] == "note.txt");
  }
}

// Relies on the tests above having run in this process: they leave the records of "report (1).pdf"
// and "broken.bin" that are looked for here.
TEST(Downloads, TheDownloadsWindowListsTheRecords) {
  browser().evaluate("chrome-0", "window.__QOVI_BRIDGE.invoke('open_downloads')");
  std::optional<std::string> rows;
  EXPECT_TRUE(BrowserHarness::wait_until([&] {
    // Kept outside the lambda so that a timeout can print the last answer.
    rows = browser().report("downloads",
                            "[...document.querySelectorAll('#list .row .name')]"
                            ".map(n => n.textContent).join('|')",
                            std::chrono::seconds(2));
    return rows && rows->find("report (1).pdf") != std::string::npos;
  })) << rows.value_or("no answer");
  // Gives the row's description and its number of buttons, joined by a colon. The ending ":0"
  // below therefore means that a failed download offers no button.
  auto failed = browser().report("downloads",
                                 "[...document.querySelectorAll('#list .row')].filter(r =>"
                                 " r.querySelector('.name').textContent === 'broken.bin')"
                                 ".map(r => r.querySelector('.sub').textContent"
                                 " + ':' + r.querySelectorAll('button').length).join()");
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->starts_with("Échec · Fichier BIN")) << *failed;
  EXPECT_TRUE(failed->ends_with(":0")) << *failed;
}

// Private tabs have a session of their own, set up like every other.
TEST(Downloads, APrivateWindowDownloadsAndRecordsToo) {
  browser().evaluate("chrome-0", "window.__QOVI_BRIDGE.invoke('open_window', {url: " +
                                     js(server().url("/private")) + ", private: true})");
  // The events go to the chrome of the new window, chrome-1, not to the one that asked for it.
  auto end = browser().wait_event("chrome-1", "download-finished",
                                  [](const json& p) { return p["name"] == "prive.txt"; });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->payload["success"], true);
  EXPECT_EQ(read_text_file(downloads() / "prive.txt"), "prive");
  EXPECT_TRUE(record_named("prive.txt"));
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
