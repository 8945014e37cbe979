// The data folder, whole-file writes and start-up.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "app/file_io.h"
#include "app/onboarding.h"
#include "app/setup_app.h"
#include "host_fixture.h"
#include "shell/win_state.h"

namespace qovi {
namespace {

using testing::HostFixture;

// Exercises the data folder, reading and writing of whole files, the onboarding marker and
// start-up, each on its own HostFixture. The fake system's data_dir is the lever for most
// failures: resetting it means the path is unknown, and pointing it below a plain file makes
// creating the folder fail. Here the folder must come out with mode 0700, closed to group and
// others, once a path inside it has been asked for.
TEST(DataFolder, CreatedPrivateOnFirstNeed) {
  HostFixture host;
  auto path = data_file_path(host.app, "theme.json");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, *host.fake.os.data_dir / "theme.json");
  struct stat st {};
  ASSERT_EQ(::stat(host.fake.os.data_dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(DataFolder, UnknownWhenTheSystemCannotTell) {
  HostFixture host;
  host.fake.os.data_dir.reset();
  auto path = data_file_path(host.app, "theme.json");
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "unknown path");
}

TEST(DataFolder, CreationFailureIsTheSystemsText) {
  HostFixture host;
  // A plain file stands where a parent folder would be needed, so the folder cannot be created and
  // the error has to come from the system.
  ASSERT_TRUE(write_file_atomic(host.data_dir / "file", "x").ok());
  host.fake.os.data_dir = host.data_dir / "file" / "sub";
  auto path = data_file_path(host.app, "theme.json");
  ASSERT_FALSE(path.ok());
  EXPECT_FALSE(path.error().empty());
  EXPECT_NE(path.error(), "unknown path");
}

TEST(ReadTextFile, ReadsEveryByteWhateverSizeTheFileReports) {
  HostFixture host;
  // Seven bytes past 3 MiB, so the end does not fall on a round buffer size. The NUL at the front
  // and the 0xff at the back show that the bytes are not handled as C strings or as checked text.
  std::string big(3 * 1024 * 1024 + 7, 'x');
  big[0] = '\0';
  big.back() = '\xff';
  ASSERT_TRUE(write_file_atomic(host.data_dir / "big", big).ok());
  ASSERT_TRUE(write_file_atomic(host.data_dir / "empty", "").ok());
  EXPECT_EQ(read_text_file(host.data_dir / "big"), big);
  // An empty file gives an empty string, which callers can tell from the nullopt of a missing file
  // or a folder.
  EXPECT_EQ(read_text_file(host.data_dir / "empty"), "");
  // Reports a size of 0 but has text.
  EXPECT_TRUE(read_text_file("/proc/self/status").value_or("").starts_with("Name:"));
  EXPECT_EQ(read_text_file(host.data_dir), std::nullopt) << "a folder";
  EXPECT_EQ(read_text_file(host.data_dir / "missing"), std::nullopt);
}

TEST(AtomicWrite, ReplacesWholeAndLeavesNoTemporaryFile) {
  HostFixture host;
  auto file = host.data_dir / "a.json";
  // The first text is the longer one, so overwriting without truncating would leave its tail
  // behind "second".
  ASSERT_TRUE(write_file_atomic(file, "first, longer text").ok());
  ASSERT_TRUE(write_file_atomic(file, "second").ok());
  EXPECT_EQ(read_text_file(file).value_or(""), "second");
  int entries = 0;
  // Counts what is in the folder: a temporary file left beside a.json would make two.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(host.data_dir)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(AtomicWrite, FailureKeepsTheOldFile) {
  HostFixture host;
  auto file = host.data_dir / "a.json";
  ASSERT_TRUE(write_file_atomic(file, "kept").ok());
  // A file-size limit makes the write fail half-way, as a full disk would.
  struct rlimit old_limit {};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
  // the write fails with EFBIG instead, whose text is "File too large".
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Eight bytes is less than the 28 of the new text. Only the soft limit is lowered, since an
  // unprivileged process could not raise the hard one again.
  small.rlim_cur = 8;
  ::setrlimit(RLIMIT_FSIZE, &small);
  Status s = write_file_atomic(file, "a text longer than the limit");
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  // Checked only after the limit and the handler are back: both belong to the whole process, and a
  // failed ASSERT leaves the test at once.
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "File too large");
  EXPECT_EQ(read_text_file(file).value_or(""), "kept");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(host.data_dir)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "the temporary file is removed";
}

TEST(Onboarding, MarkerWrittenOnceAndTested) {
  HostFixture host;
  EXPECT_TRUE(needs_onboarding(host.app));
  mark_onboarded(host.app);
  EXPECT_EQ(read_text_file(*onboarded_path(host.app)).value_or(""), "1");
  EXPECT_FALSE(needs_onboarding(host.app));
  host.fake.os.data_dir.reset();
  EXPECT_FALSE(needs_onboarding(host.app)) << "no path: no welcome window";
}

TEST(SetupApp, RegistersInOrderAndOpensTheFirstWindow) {
  HostFixture host;
  host.start();
  // Compares the full list in order, so adding, removing or moving a registration in start-up
  // means changing this list.
  EXPECT_EQ(host.app.state().names(),
            (std::vector<std::string>{"AdblockFlag", "UserBlocklist", "AdEngine", "KidState",
                                      "fav_menu_index", "fav_menu_opened_ms", "DlState",
                                      "dis_popup", "WinState", "VaultState", "AttnState",
                                      "HookServices", "WindowServices"}));
  EXPECT_EQ(host.fake.runtime.threads_started(), 1u);  // the attention loop
  EXPECT_TRUE(host.fake.windows.exists("qwin-0"));
  EXPECT_EQ(host.fake.webviews.labels(), (std::vector<std::string>{"chrome-0", "content-0-0"}));
  EXPECT_EQ(host.fake.webviews.find("content-0-0")->url, std::string(kStartPage));
}

TEST(SetupApp, StartsWithoutADataFolder) {
  HostFixture host;
  host.fake.os.data_dir.reset();
  host.start();
  EXPECT_TRUE(host.fake.windows.exists("qwin-0"));
}

TEST(SetupApp, FailsWhenTheFirstWindowCannotOpen) {
  HostFixture host;
  // The failure is armed before setup_app, which is called directly so that its Status can be
  // examined.
  host.fake.windows.fail_next_create("no display");
  Status s = setup_app(host.app);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "no display");
}

}  // namespace
}  // namespace qovi
