/*
 * Checks how a download gets its file name: taken from the address, made fit for one folder, then
 * numbered until it is free. The first two steps are pure text functions tested by table. The last
 * looks at the disk, so its tests work in a temporary folder made and removed for each of them.
 */
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "data/download_names.h"

namespace qovi {
namespace {

namespace fs = std::filesystem;

// Query and fragment are cut before the last slash is looked for, otherwise "a?dir=/b/c.zip" would
// give "c.zip". Percent escapes stay undecoded.
TEST(FileNameFromUrl, TakesTheLastSegmentAsItStands) {
  struct Case {
    const char* url;
    const char* name;
  };
  const Case cases[] = {
      {"https://example.com/files/report.pdf?x=1#top", "report.pdf"},
      {"https://example.com/files/", "telechargement"},
      {"https://example.com/my%20file.txt", "my%20file.txt"},
      {"https://example.com/a?dir=/b/c.zip", "a"},
      {"https://example.com/a#/b/c.zip", "a"},
      {"plain", "plain"},
      {"https://example.com/..", ".."},  // cleaned later, by safe_file_name
  };
  for (const Case& c : cases) EXPECT_EQ(file_name_from_url(c.url), c.name) << c.url;
}

// Slashes and NUL bytes are removed first, and the fallback name is used if what remains is empty,
// "." or "..". "../../.bashrc" thus joins into five dots and "bashrc", an ordinary name.
TEST(SafeFileName, NeverLeavesTheFolder) {
  struct Case {
    // A std::string, because a C string would end at the NUL byte in one of the cases.
    std::string name;
    std::string safe;
  };
  const Case cases[] = {
      {"", "telechargement"},
      {".", "telechargement"},
      {"..", "telechargement"},
      {"/", "telechargement"},
      {"a/b", "ab"},
      {"../../.bashrc", ".....bashrc"},
      {std::string("a\0b.txt", 7), "ab.txt"},
      {"....", "...."},
      {"report.pdf", "report.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_file_name(c.name), c.safe) << c.name;
}

TEST(SafeFileName, ShortensLongNamesKeepingTheExtension) {
  std::string long_name = std::string(4000, 'a') + ".pdf";
  std::string safe = safe_file_name(long_name);
  EXPECT_EQ(safe.size(), 255u);
  EXPECT_TRUE(safe.ends_with("aaa.pdf"));

  // Two-byte letters are never cut in half.
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "é";
  // The extension leaves 251 bytes, an odd number: 125 two-byte letters fit, giving 254 in all,
  // hence a bound and not an exact size.
  std::string cut = safe_file_name(accented + ".txt");
  EXPECT_LE(cut.size(), 255u);
  EXPECT_TRUE(cut.ends_with("é.txt"));
}

class UniqueDownloadPath : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qovi-names.XXXXXX").string();
    // mkdtemp writes the final name over the X's in the buffer, so pattern is the real folder
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }
  void touch(const std::string& name) const { std::ofstream(folder / name) << "x"; }
  std::string unique(const std::string& name, const std::vector<fs::path>& taken = {}) const {
    return unique_download_path(folder, name, taken).filename().string();
  }

  fs::path folder;
};

// The number goes before the last extension only. A leading dot counts as the start of an
// extension, so ".profile" has an empty stem.
TEST_F(UniqueDownloadPath, NumbersTakenNames) {
  EXPECT_EQ(unique("report.pdf"), "report.pdf");
  touch("report.pdf");
  EXPECT_EQ(unique("report.pdf"), "report (1).pdf");
  touch("report (1).pdf");
  EXPECT_EQ(unique("report.pdf"), "report (2).pdf");

  struct Case {
    const char* name;
    const char* numbered;
  };
  const Case cases[] = {
      {"archive.tar.gz", "archive.tar (1).gz"},
      {"README", "README (1)"},
      {".profile", " (1).profile"},
  };
  for (const Case& c : cases) {
    touch(c.name);
    EXPECT_EQ(unique(c.name), c.numbered) << c.name;
  }
}

TEST_F(UniqueDownloadPath, RunningDownloadsAndDanglingLinksCountAsTaken) {
  EXPECT_EQ(unique("a.zip", {folder / "a.zip"}), "a (1).zip");
  // The link's target does not exist, so a check that follows links would call the name free.
  fs::create_symlink(folder / "nowhere", folder / "link.txt");
  EXPECT_EQ(unique("link.txt"), "link (1).txt");
}

TEST_F(UniqueDownloadPath, NumberedLongNamesStillFit) {
  std::string name = safe_file_name(std::string(400, 'b') + ".iso");
  touch(name);
  std::string numbered = unique(name);
  // The number needs 4 bytes, so the stem shrinks from 251 to 247: 247 + 4 + 4 = 255.
  EXPECT_EQ(numbered.size(), 255u);
  EXPECT_TRUE(numbered.ends_with(" (1).iso"));
}

}  // namespace
}  // namespace qovi
