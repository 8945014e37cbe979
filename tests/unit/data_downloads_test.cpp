/*
 * Plays downloads through the hooks of the fake web views and checks the paths chosen, the stored
 * records, the events and the page commands. A request picks a free path and enters the running
 * list in DlState; its end, matched by key, takes it off the list, appends a record to the JSON
 * file and emits events. The fixture shares one host and one DlState, and keeps reporter jobs in a
 * vector, where they stay idle until a test calls them. A key must be fresh for each request and
 * repeated by its end.
 */
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/file_io.h"
#include "data/dl_state.h"
#include "data/downloads_file.h"
#include "host_fixture.h"
#include "shell/tab_hook_state.h"

namespace qovi {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::DownloadEnd;
using platform::DownloadRequest;
using testing::HostFixture;

constexpr const char* kTab = "content-0-0";

// A host whose reporter is recorded instead of started, with a Downloads folder of its own.
class Downloads : public ::testing::Test {
 protected:
  // The state is registered before start(), so the app works on this object and its reporters land
  // in the vector. Events and journal are cleared last, which lets tests compare them whole
  // without the start-up entries.
  void SetUp() override {
    state = std::make_shared<DlState>(
        [this](std::function<void()> job) { reporters.push_back(std::move(job)); });
    host.app.state().manage("DlState", state);
    host.fake.os.downloads = host.data_dir / "Downloads";
    host.start();
    host.fake.events.clear();
    host.fake.journal.clear();
  }

  // Returns the path the hook chose, or nothing when the download is refused. With name left out,
  // the name comes from the address.
  std::optional<fs::path> start(uint64_t key, const std::string& url, const std::string& name = "",
                                const std::string& view = kTab) {
    return host.fake.webviews.start_download(view, DownloadRequest{key, url, name});
  }
  void end(uint64_t key, const std::string& url, std::optional<fs::path> path, bool success) {
    host.fake.webviews.end_download(DownloadEnd{key, url, std::move(path), success});
  }
  // The page-load hook's flag of the first tab, through its hooks.
  void load_page() {
    auto& hooks = host.fake.webviews.find(kTab)->options.hooks;
    // The start of a load is enough to set the flag. Events are cleared afterwards so that only
    // those of the download remain.
    hooks.page_load(platform::LoadEvent::Started, "https://example.com/");
    host.fake.events.clear();
  }
  // Gives JSON null when the file does not exist. Needs a data folder, since the path is
  // dereferenced.
  json records() {
    auto path = downloads_path(host.app);
    return json::parse(read_text_file(*path).value_or("null"));
  }
  // Keeps the order of emission, so back() is the latest. Events to other targets are left out;
  // order across targets has to be read from the journal.
  std::vector<json> payloads(const std::string& target, const std::string& event) {
    std::vector<json> out;
    for (const auto& e : host.fake.events.to(target)) {
      if (e.event == event) out.push_back(e.payload);
    }
    return out;
  }

  HostFixture host;
  std::shared_ptr<DlState> state;
  std::vector<std::function<void()>> reporters;
};

TEST_F(Downloads, RequestsGetIdsFreeNamesAndTellTheChrome) {
  auto first = start(11, "https://example.com/files/report.pdf?x=1");
  // The suggested name wins over the "other" in the address, which is what makes the two downloads
  // clash.
  auto second = start(12, "https://example.com/other", "report.pdf");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, host.data_dir / "Downloads" / "report.pdf");
  // The first is still being written under another name: its final name is taken all the same.
  EXPECT_EQ(*second, host.data_dir / "Downloads" / "report (1).pdf");

  auto started = payloads("chrome-0", "download-started");
  ASSERT_EQ(started.size(), 2u);
  // close is true because no page has begun to load in this tab.
  EXPECT_EQ(started[0].dump(), R"({"close":true,"id":1,"name":"report.pdf","tab":0})");
  EXPECT_EQ(started[1]["id"], 2);
  EXPECT_EQ(started[1]["name"], "report (1).pdf");
  EXPECT_EQ(reporters.size(), 1u) << "one reporter for downloads that overlap";

  // Progress is reported by the web view's key, 12, and must reach the entry whose id is 2; the
  // two numberings are separate. The total stays null as no size was announced.
  host.fake.webviews.receive_download(12, 4096);
  json snapshot = state->snapshot();
  ASSERT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(
      snapshot[1].dump(),
      R"({"id":2,"name":"report (1).pdf","received":4096,"start":1700000000000,"total":null})");
}

TEST_F(Downloads, ALoadedTabIsNotClosed) {
  load_page();
  ASSERT_TRUE(start(1, "https://example.com/a.zip"));
  EXPECT_EQ(payloads("chrome-0", "download-started").at(0)["close"], false);
}

TEST_F(Downloads, HostileNamesStayInTheFolder) {
  // Climbing, absolute and missing names, with an address that ends in a slash and so offers no
  // name either.
  const char* names[] = {"../../.bashrc", "..", "/etc/passwd", ""};
  uint64_t key = 0;
  for (const char* name : names) {
    auto path = start(++key, "https://example.com/dir/", name);
    ASSERT_TRUE(path) << name;
    EXPECT_EQ(path->parent_path(), host.data_dir / "Downloads") << name;
    EXPECT_NE(path->filename(), "..") << name;
  }
  // Not UTF-8: the name comes from the address.
  auto path = start(++key, "https://example.com/x/data.bin", "\xff\xfe.bin");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->filename(), "data.bin");
}

// Both downloads share one address and the newer ends first, so matching by address could close
// the older entry by mistake; only the key tells them apart.
TEST_F(Downloads, AnEndRecordsItsOwnDownloadThenAnnouncesIt) {
  std::string url = "https://example.com/same.bin";
  auto older = start(1, url);
  auto newer = start(2, url);
  ASSERT_TRUE(older && newer);
  // The recorded size of 5 is that of this file on disk, as the end itself carries no size.
  std::ofstream(*newer) << "12345";
  // Half a second later than the request, so that start and ts cannot be swapped unnoticed.
  host.fake.os.now = 1'700'000'000'500;
  host.fake.journal.clear();
  end(2, url, *newer, true);

  // The journal holds the order across targets: the stored list is announced first, then the
  // running list without this download, and the chrome hears last.
  EXPECT_THAT(host.fake.journal,
              ::testing::ElementsAre("emit * downloads-updated", "emit * download-progress",
                                     "emit chrome-0 download-finished"));
  json stored = records();
  ASSERT_EQ(stored.size(), 1u);
  // JSON objects keep their keys sorted, so two dumps can be compared as text whatever the order
  // of the initialiser.
  EXPECT_EQ(stored[0].dump(), json({{"name", "same (1).bin"},
                                    {"path", newer->string()},
                                    {"size", 5},
                                    {"start", 1'700'000'000'000},
                                    {"success", true},
                                    {"ts", 1'700'000'000'500},
                                    {"url", url}})
                                  .dump());
  // The older download is the one still running.
  json progress = payloads("*", "download-progress").back();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0]["id"], 1);
  EXPECT_EQ(payloads("chrome-0", "download-finished").back().dump(),
            R"({"name":"same (1).bin","success":true})");
}

TEST_F(Downloads, CancelledAndUnmatchedEndsAreRecordedAsTheyAre) {
  auto path = start(1, "https://example.com/big.iso");
  ASSERT_TRUE(path);
  // A failed end is recorded like any other. No file was written at the path, hence the null size
  // below.
  end(1, "https://example.com/big.iso", *path, false);
  // An end whose request never reached the hook: no start, name from the address.
  host.fake.webviews.find(kTab)->options.hooks.download.end(
      DownloadEnd{99, "https://example.com/x/lost.txt?a=b", std::nullopt, false});

  // The end with key 99 has no entry to take a start time or name from, so start is null and the
  // name is cut from the address without its query. It must still be recorded and leave the
  // running list alone.
  json stored = records();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["success"], false);
  EXPECT_TRUE(stored[0]["size"].is_null()) << "nothing was saved";
  EXPECT_EQ(stored[0]["name"], "big.iso");
  EXPECT_TRUE(stored[1]["start"].is_null());
  EXPECT_TRUE(stored[1]["path"].is_null());
  EXPECT_EQ(stored[1]["name"], "lost.txt");
  EXPECT_TRUE(state->empty());
}

TEST_F(Downloads, TheReporterEndsOnceTheListIsEmpty) {
  auto path = start(1, "https://example.com/a");
  ASSERT_EQ(reporters.size(), 1u);
  end(1, "https://example.com/a", path, true);
  // Called in the test's own thread after the end, so the job finds nothing running and returns.
  reporters[0]();  // one round, which finds the list empty
  EXPECT_FALSE(state->reporter_running());
  // The last broadcast is an empty list, which tells listeners that nothing is running any more.
  EXPECT_EQ(payloads("*", "download-progress").back(), json::array());
  start(2, "https://example.com/b");
  // The running flag has to be cleared when the job stops, or this second download would get no
  // progress reports.
  EXPECT_EQ(reporters.size(), 2u) << "a download after the stop starts a new reporter";
}

// Two ways to have no folder: none is known, or a plain file stands at its path. A refusal returns
// no path and must leave no event, entry or reporter behind.
TEST_F(Downloads, RefusedWithoutAFolderToSaveIn) {
  host.fake.os.downloads.reset();
  EXPECT_FALSE(start(1, "https://example.com/a.pdf"));
  host.fake.os.downloads = host.data_dir / "not-a-folder";
  std::ofstream(*host.fake.os.downloads) << "x";
  EXPECT_FALSE(start(2, "https://example.com/a.pdf"));
  EXPECT_TRUE(host.fake.events.all().empty());
  EXPECT_TRUE(state->empty());
  EXPECT_TRUE(reporters.empty());
}

TEST_F(Downloads, OwnPagesSaveWithoutRecordOrEvent) {
  // The clashing file is laid down before any request, so the folder is made by hand.
  fs::create_directories(*host.fake.os.downloads);
  std::ofstream(*host.fake.os.downloads / "favoris-qovi.html") << "old";
  // A request from the chrome view instead of a tab: the name is still numbered to spare the old
  // file, but neither the list nor the record file is touched.
  auto path = start(1, "blob:qovi://app/1234", "favoris-qovi.html", "chrome-0");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->filename(), "favoris-qovi (1).html");
  end(1, "blob:qovi://app/1234", path, true);
  EXPECT_TRUE(host.fake.events.all().empty());
  EXPECT_TRUE(state->empty());
  EXPECT_FALSE(fs::exists(*downloads_path(host.app)));
}

// The Downloads folder is still set, so the download itself goes through. With no file to store
// records in, the update event is withheld, yet the chrome must still learn that the download
// finished.
TEST_F(Downloads, WithoutADataFolderNothingIsRecorded) {
  host.fake.os.data_dir.reset();
  auto path = start(1, "https://example.com/a");
  end(1, "https://example.com/a", path, true);
  EXPECT_TRUE(payloads("*", "downloads-updated").empty());
  EXPECT_EQ(payloads("chrome-0", "download-finished").size(), 1u);
}

TEST(DownloadRecords, KeepTheNewestThousandAndForeignElements) {
  json many = json::array();
  for (int i = 0; i < 1000; ++i) many.push_back({{"n", i}});
  // The limit applies after appending: 1001 elements lose the oldest, n = 0, so the list runs from
  // 1 to 1000.
  json kept = json::parse(append_download_record(many.dump(), {{"n", 1000}}));
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.front()["n"], 1);
  EXPECT_EQ(kept.back()["n"], 1000);

  struct Case {
    std::optional<std::string> stored;
    std::string after;
  };
  // Stored text that is missing, unreadable or not an array is replaced by a new list. Inside an
  // array, elements of any type are kept untouched.
  const Case cases[] = {
      {std::nullopt, R"([{"r":1}])"},
      {"not json", R"([{"r":1}])"},
      {R"({"a":1})", R"([{"r":1}])"},
      {R"([1,"x",null])", R"([1,"x",null,{"r":1}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(append_download_record(c.stored, {{"r", 1}}), c.after) << c.stored.value_or("-");
  }
}

TEST(DownloadRecords, KeysInOrderAndNoUnicodeErrors) {
  // The byte 0xff is never valid in UTF-8, and dumping it strictly would throw. It is written as
  // U+FFFD, the bytes EF BF BD, so one odd file name cannot stop the record from being saved.
  DownloadRecord r{"https://e.com/a", "/tmp/\xff.bin", "\xff.bin",
                   std::nullopt,      std::nullopt,    false};
  std::string text = append_download_record(std::nullopt, download_record_json(r, 0));
  EXPECT_EQ(text,
            "[{\"name\":\"\xEF\xBF\xBD.bin\",\"path\":\"/tmp/\xEF\xBF\xBD.bin\",\"size\":null,"
            "\"start\":null,\"success\":false,\"ts\":0,\"url\":\"https://e.com/a\"}]");
}

// ---- commands

class DownloadCommands : public Downloads {};

// The path is passed to all five commands, so a refusal cannot come from a missing argument. The
// two checks at the end show that the file commands stop before they reach the system.
TEST_F(DownloadCommands, RefuseTabs) {
  for (const char* name :
       {"load_downloads", "clear_downloads", "downloads_active", "open_file", "reveal_in_folder"}) {
    auto reply = host.invoke("content-0-0", name, {{"path", "/etc/passwd"}});
    EXPECT_TRUE(reply.rejected) << name;
    EXPECT_EQ(reply.error, kRefusedText) << name;
  }
  EXPECT_TRUE(host.fake.os.opened.empty());
  EXPECT_TRUE(host.fake.os.revealed.empty());
}

TEST_F(DownloadCommands, ActiveDownloadsAsText) {
  EXPECT_EQ(host.invoke("downloads", "downloads_active").value, "[]");
  ASSERT_TRUE(start(1, "https://example.com/a.pdf"));
  // The reply is a string holding JSON text, not a JSON array, so it is unwrapped and then parsed.
  json active = json::parse(host.invoke("chrome-0", "downloads_active").value.get<std::string>());
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0]["name"], "a.pdf");
}

TEST_F(DownloadCommands, LoadGivesTheStoredTextAndClearLeavesTheFiles) {
  EXPECT_EQ(host.invoke("downloads", "load_downloads").value, "[]");
  auto path = downloads_path(host.app);
  ASSERT_TRUE(write_file_atomic(*path, "{broken"));
  // The stored text is handed over unparsed, so a broken file reaches the page as it is.
  EXPECT_EQ(host.invoke("downloads", "load_downloads").value, "{broken");

  auto file = start(1, "https://example.com/keep.txt");
  std::ofstream(*file) << "kept";
  // This end appends to the broken file, which starts the list afresh before it is cleared.
  end(1, "https://example.com/keep.txt", file, true);
  auto cleared = host.invoke("downloads", "clear_downloads");
  EXPECT_FALSE(cleared.rejected);
  EXPECT_TRUE(cleared.value.is_null());
  // Clearing writes an empty list instead of deleting the file, and does not touch what was
  // downloaded.
  EXPECT_EQ(read_text_file(*path), "[]");
  EXPECT_TRUE(fs::exists(*file));

  host.fake.os.data_dir.reset();
  EXPECT_EQ(host.invoke("downloads", "clear_downloads").error, "unknown path");
  EXPECT_EQ(host.invoke("downloads", "load_downloads").error, "unknown path");
}

TEST_F(DownloadCommands, FileActionsPassThePathAndTheSystemError) {
  // Spaces, quotes, an ampersand and a dash must arrive as one unchanged path, which rules out
  // passing it through a shell command line.
  const std::string odd = "/tmp/a b \"c\" & -d.pdf";
  EXPECT_TRUE(host.invoke("downloads", "open_file", {{"path", odd}}).value.is_null());
  EXPECT_TRUE(host.invoke("downloads", "reveal_in_folder", {{"path", odd}}).value.is_null());
  EXPECT_EQ(host.fake.os.opened, std::vector<fs::path>{odd});
  EXPECT_EQ(host.fake.os.revealed, std::vector<fs::path>{odd});
  // The system's message is returned as the command's error word for word.
  host.fake.os.fail_file_action = "No such file or directory";
  EXPECT_EQ(host.invoke("downloads", "open_file", {{"path", odd}}).error,
            "No such file or directory");
}

}  // namespace
}  // namespace qovi
