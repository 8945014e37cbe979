// The kids-list thread against a loopback HTTPS server whose authority the test makes itself.
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "common/tls_test_server.h"
#include "protection/kid_list_thread.h"
#include "protection/kid_lists.h"
#include "protection/kid_seeds.h"

namespace qovi {
namespace {

namespace fs = std::filesystem;

// The authority, server process and www folder are static and shared by the whole suite. The list
// folder and KidState belong to one test, so what a fetch writes or swaps in does not reach the
// next test.
class KidListThread : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = fs::temp_directory_path() / ("qovi-kidlists-" + std::to_string(getpid()));
    fs::create_directories(root / "www");
    // The authority must exist before the server starts, because the command below hands over
    // srv.pem and srv.key.
    ASSERT_TRUE(tls_test::make_test_ca(root)) << "openssl could not make the test authority";
    const std::string command = "python3 " QOVI_UNIT_DIR "/support/https_list_server.py " +
                                (root / "srv.pem").string() + " " + (root / "srv.key").string() +
                                " " + (root / "www").string();
    // With exec the shell is replaced by Python instead of staying as its parent, so the stream is
    // tied directly to the server process.
    server = popen(("exec " + command).c_str(), "r");
    ASSERT_TRUE(server);
    char line[32] = {};
    // Blocks until the server prints its first line, which holds the port and then the process id,
    // as in "40000 1234". No address can be built before this, since url() needs the port.
    ASSERT_TRUE(fgets(line, sizeof line, server)) << "the test server did not start";
    std::istringstream(line) >> port >> server_pid;
  }
  static void TearDownTestSuite() {
    // The signal comes first because pclose waits for the process to end and would otherwise hang
    // on a running server. The check for a positive id matters too: kill with 0 would signal the
    // test's own process group.
    if (server_pid > 0) kill(server_pid, SIGTERM);
    if (server) pclose(server);
    fs::remove_all(root);
  }
  void SetUp() override {
    folder = root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder);
    // The server outlives each test, so the log is removed for requests() to show just the current
    // test's fetches.
    fs::remove(root / "www" / "requests.log");
    serve("porn.txt", "# hosts\n0.0.0.0 fetched-adult.example\n");
    serve("violence.txt", "fetched-violence.example\n");
    serve("gambling.txt", "fetched-casino.example\n");
    // Starts with the seeds alone and the switch on, so a fetched-… host can be caught only after
    // a fetch has swapped its list in.
    state = std::make_shared<KidState>(seeds(), true);
  }

  static KidLists seeds() {
    KidLists lists;
    seed_kid_lists(lists);
    return lists;
  }
  static void serve(const std::string& name, const std::string& text) {
    std::ofstream(root / "www" / name) << text;
  }
  static std::string url(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(port) + path;
  }
  // The addresses go in the order adult, violence, gambling. The options name the suite's own
  // authority, without which the server's certificate would not verify, and cut the read time-out
  // to one second for the stalling address.
  KidListSources sources(std::string porn, std::string violence, std::string gambling) {
    FetchOptions options;
    options.ca_file = (root / "ca.pem").string();
    options.read_timeout = std::chrono::seconds(1);
    return {{url(porn), url(violence), url(gambling)}, options};
  }
  std::string requests() { return read_text_file(root / "www" / "requests.log").value_or(""); }
  std::optional<std::string> check(const char* host) { return kid_check_host(*state, host); }

  static inline fs::path root;
  static inline FILE* server = nullptr;
  static inline int port = 0;
  static inline pid_t server_pid = 0;
  fs::path folder;
  std::shared_ptr<KidState> state;
};

TEST_F(KidListThread, FetchesWritesAndSwapsTheSets) {
  // Called directly rather than on a thread, so files and sets are final when it returns.
  fetch_kid_lists(folder, state, sources("/porn.txt", "/violence.txt", "/gambling.txt"));
  EXPECT_EQ(check("fetched-adult.example"), "contenu adulte");
  EXPECT_EQ(check("fetched-violence.example"), "violence");
  EXPECT_EQ(check("www.fetched-casino.example"), "jeux d'argent");
  EXPECT_EQ(check("pornhub.com"), "contenu adulte") << "the seeds stay";
  EXPECT_EQ(read_text_file(folder / "porn.txt"), "# hosts\n0.0.0.0 fetched-adult.example\n")
      << "written whole, untrimmed";
}

TEST_F(KidListThread, OneSwapWhenEveryFetchHasEnded) {
  // std::thread copies its arguments, but the copied shared pointer leads to the same KidState, so
  // check() sees the swap made on the other thread.
  std::thread t(fetch_kid_lists, folder, state,
                sources("/porn.txt", "/violence.txt", "/slow/gambling.txt"));
  // Waits up to 100 × 10 ms, about one second, for violence.txt. Its presence shows that a
  // download is already on disk while the slow gambling list is outstanding, which is when the
  // sets must still be the old ones.
  for (int i = 0; i < 100 && !fs::exists(folder / "violence.txt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(folder / "violence.txt"));
  EXPECT_EQ(check("fetched-adult.example"), std::nullopt) << "not before the last fetch ends";
  t.join();
  EXPECT_EQ(check("fetched-adult.example"), "contenu adulte");
  EXPECT_EQ(check("fetched-casino.example"), "jeux d'argent");
}

TEST_F(KidListThread, FailuresSkipTheirListSilently) {
  // 11 MiB is 11,534,336 bytes, above the 10 MiB limit of 10,485,760.
  serve("big.txt", std::string(11 * 1024 * 1024, 'a'));
  serve("blank.txt", "  \n\n");
  const std::string old = "kept-violence.example\n";
  fs::create_directories(folder);
  ASSERT_TRUE(write_file_atomic(folder / "violence.txt", old).ok());
  // Eight days puts the file past the seven-day limit. A newer file would be skipped without a
  // request, and the failing answer would never be met.
  fs::last_write_time(folder / "violence.txt",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  ASSERT_TRUE(write_file_atomic(folder / "gambling.txt", "kept-casino.example\n").ok());
  fs::last_write_time(folder / "gambling.txt",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  fetch_kid_lists(folder, state, sources("/big.txt", "/status-500", "/blank.txt"));
  EXPECT_FALSE(fs::exists(folder / "porn.txt")) << "over 10 MiB";
  EXPECT_EQ(read_text_file(folder / "violence.txt"), old) << "a 500 keeps the old file";
  EXPECT_EQ(read_text_file(folder / "gambling.txt"), "kept-casino.example\n") << "blank body";
  EXPECT_EQ(check("kept-violence.example"), "violence") << "stale lists are still used";
  EXPECT_EQ(check("kept-casino.example"), "jeux d'argent");
}

TEST_F(KidListThread, StallsTimeOutAndFreshFilesAreNotFetched) {
  // Blank but just written. Age alone decides whether to fetch, unlike the result of
  // load_kid_lists, which also turns false for a blank file.
  ASSERT_TRUE(write_file_atomic(folder / "violence.txt", " \n").ok());
  ASSERT_TRUE(write_file_atomic(folder / "gambling.txt", "fresh-casino.example\n").ok());
  const auto start = std::chrono::steady_clock::now();
  fetch_kid_lists(folder, state, sources("/stall", "/violence.txt", "/gambling.txt"));
  // The stalled read ends by its one-second time-out; twenty seconds leaves room for a slow
  // machine while still catching a fetch that hangs.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(requests(), "/stall\n") << "a fresh file, blank or not, is not fetched again";
  EXPECT_EQ(check("fresh-casino.example"), "jeux d'argent");
}

TEST_F(KidListThread, OnlyHttpsIsFetched) {
  KidListSources plain = sources("/porn.txt", "/violence.txt", "/gambling.txt");
  // Swaps the five characters of "https" for "http" and leaves host, port and path alone, so the
  // scheme is the only difference from the addresses that work above.
  for (std::string& u : plain.urls) u.replace(0, 5, "http");
  fetch_kid_lists(folder, state, plain);
  EXPECT_FALSE(fs::exists(folder / "porn.txt"));
  EXPECT_EQ(check("fetched-adult.example"), std::nullopt);
}

}  // namespace
}  // namespace qovi
