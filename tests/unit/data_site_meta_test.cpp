// Learned site names in sites.json: host folding, the name and icon rules, writes only on a
// change, the host cap, and the way in from a tab's title.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "data/site_meta.h"
#include "data_file_fixture.h"

namespace qovi {
namespace {

using nlohmann::json;
using testing::HostFixture;

using SiteMeta = testing::DataFileTest<sites_path>;

// The limit applies to code points left after the controls are gone, so a two-byte character such
// as "é" uses one place and is not split by the cut.
TEST(StripControlChars, CodePointsNotBytes) {
  struct Case {
    std::string text;
    size_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"a\tb\nc\x7f"
       "d",
       10, "abcd"},
      {"\xc2\x80\xc2\x9f\xc2\xa0x", 10, "\xc2\xa0x"},  // C1 controls go, U+00A0 stays
      {"éàü€", 3, "éàü"},                              // counted in characters
      {"\xff"
       "a",
       10,
       "\xef\xbf\xbd"
       "a"},  // a stray byte is U+FFFD
      {"abc", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_control_chars(c.text, c.limit), c.expected) << c.text;
}

TEST_F(SiteMeta, RecordTable) {
  // Cleaning runs in a fixed order: controls go first, leaving two spaces, "Lenom" and 62 x's, 69
  // characters. The cut to 60 keeps the two spaces, "Lenom" and 53 x's, and trimming then leaves
  // 58. Trimming before the cut would leave 55 x's instead.
  const std::string seventy = "  Le\tnom\n" + std::string(62, 'x');
  const std::string long_icon = "https://a.fr/" + std::string(488, 'i');  // 501 bytes
  struct Case {
    const char* what;
    std::string host, name, icon;
    std::string expected;  // the entry, or "" for no file
  };
  const Case cases[] = {
      {"www. stripped repeatedly, then lower case", "www.www.Le-Monde.FR", "Le Monde",
       "https://lemonde.fr/i.png",
       R"({"le-monde.fr":{"icon":"https://lemonde.fr/i.png","name":"Le Monde"}})"},
      {"controls dropped, cut to 60, trimmed", "a.fr", seventy, "",
       json({{"a.fr", {{"icon", ""}, {"name", "Lenom" + std::string(53, 'x')}}}}).dump()},
      {"name only spaces and controls, icon kept", "a.fr", " \t ", "https://a.fr/f.ico",
       R"({"a.fr":{"icon":"https://a.fr/f.ico","name":""}})"},
      {"http icon is dropped", "a.fr", "A", "http://a.fr/f.ico",
       R"({"a.fr":{"icon":"","name":"A"}})"},
      {"data icon is dropped", "a.fr", "A", "data:image/png;base64,AAAA",
       R"({"a.fr":{"icon":"","name":"A"}})"},
      {"javascript icon is dropped", "a.fr", "A", "javascript:alert(1)",
       R"({"a.fr":{"icon":"","name":"A"}})"},
      {"icon over 500 bytes is dropped", "a.fr", "A", long_icon,
       R"({"a.fr":{"icon":"","name":"A"}})"},
      {"markup is kept as text", "a.fr", "<img src=x onerror=alert(1)>", "",
       R"({"a.fr":{"icon":"","name":"<img src=x onerror=alert(1)>"}})"},
      {"nothing left to learn", "a.fr", "\n", "http://a.fr/", ""},
      {"no host", "www.", "A", "", ""},
  };
  for (const Case& c : cases) {
    // Each case starts without a file, so an expected "" shows that nothing was written, not that
    // an older entry survived.
    std::filesystem::remove(file);
    record_site_meta(file, c.host, c.name, c.icon);
    EXPECT_EQ(std::filesystem::exists(file) ? stored() : "", c.expected) << c.what;
  }
}

TEST_F(SiteMeta, OverwritesTheWholeEntryAndWritesOnlyOnChange) {
  // One entry has the wrong type and one is complete: both are replaced whole, so the old icon of
  // b.fr does not outlive a report that brings none.
  store(R"({"a.fr":"not an object","b.fr":{"icon":"https://b.fr/i","name":"B"}})");
  record_site_meta(file, "a.fr", "A", "");
  EXPECT_EQ(json::parse(stored())["a.fr"], json({{"icon", ""}, {"name", "A"}}));
  record_site_meta(file, "b.fr", "B2", "");
  EXPECT_EQ(json::parse(stored())["b.fr"], json({{"icon", ""}, {"name", "B2"}}));

  // The same report again leaves the file alone: a read-only file would refuse a write.
  ::chmod(file.parent_path().c_str(), 0500);
  const std::string before = stored();
  record_site_meta(file, "b.fr", "B2", "");
  ::chmod(file.parent_path().c_str(), 0700);
  EXPECT_EQ(stored(), before);
  // The host and name here differ from the stored ones only until they are folded and trimmed, so
  // the comparison has to come after that cleaning. The modification time would show a rewrite
  // even if it produced the same bytes.
  auto mtime = std::filesystem::last_write_time(file);
  record_site_meta(file, "www.b.fr", " B2 ", "");
  EXPECT_EQ(std::filesystem::last_write_time(file), mtime);
}

TEST_F(SiteMeta, ThreeThousandHostsAtMost) {
  json full = json::object();
  for (int i = 0; i < 3000; ++i)
    full["h" + std::to_string(i) + ".fr"] = {{"icon", ""}, {"name", "H"}};
  store(full.dump());
  // At 3000 entries a new host is turned away, while a host already in the file can still change.
  record_site_meta(file, "new.fr", "New", "");
  EXPECT_FALSE(json::parse(stored()).contains("new.fr"));
  record_site_meta(file, "h7.fr", "Changed", "");
  EXPECT_EQ(json::parse(stored())["h7.fr"]["name"], "Changed");

  full["one-too-many.fr"] = {{"icon", ""}, {"name", "X"}};
  // This puts back the original names, h7.fr as "H" included, with 3001 entries. Above the cap
  // even a known host is no longer updated, so "H" stays rather than "Again".
  store(full.dump());
  record_site_meta(file, "h7.fr", "Again", "");
  EXPECT_EQ(json::parse(stored())["h7.fr"]["name"], "H");
}

TEST_F(SiteMeta, UnparsableFileStartsAgain) {
  store("[not an object]");
  record_site_meta(file, "a.fr", "A", "");
  EXPECT_EQ(stored(), R"({"a.fr":{"icon":"","name":"A"}})");
}

TEST_F(SiteMeta, ATabTitleReachesTheFileForTheTabsOwnHost) {
  host.start();
  // Clearing here makes the last check speak only of events caused by the title.
  host.fake.events.clear();  // what the window's opening told its chrome
  auto hooks = host.fake.webviews.find("content-0-0")->options.hooks;
  // The marker byte frames the tag and the form-encoded fields. In the name, %0A becomes a newline
  // that is dropped and "+" becomes the space, which gives "Duck Duck"; the h field has no effect
  // on the entry's key.
  const std::string soh = "\x01";
  // The page names only itself: the host is the tab's, whatever the payload says.
  hooks.title(soh + "PWSITE" + soh + "n=Duck%0A+Duck&i=https%3A%2F%2Fcdn.test%2Fd.png&h=evil.test");
  EXPECT_EQ(stored(), R"({"duckduckgo.com":{"icon":"https://cdn.test/d.png","name":"Duck Duck"}})");
  EXPECT_EQ(host.invoke("usage", "load_sites").value, stored());
  EXPECT_TRUE(host.fake.events.to("chrome-0").empty());
}

}  // namespace
}  // namespace qovi
