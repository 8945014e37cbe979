/*
 * Builds browser profiles on disk, runs the import_scan command over them and compares the JSON
 * list of sources it returns. Helpers write Chromium Bookmarks files and Firefox places.sqlite
 * databases, and others build the favourites nodes expected back. The Import fixture points HOME
 * and the temporary folder at folders of its own before it starts the host, so profiles must be
 * written below that home before scan() is called. Title rules and depth limits are also tested by
 * calling the conversion functions directly.
 */
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "data/chromium_bookmarks.h"
#include "data/firefox_bookmarks.h"
#include "data/import_nodes.h"
#include "data/import_scan.h"
#include "host_fixture.h"

namespace qovi {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HostFixture;

// Taken from this source's own path, so the fixtures are found beside it; if the compiler was
// given a relative path, it resolves against the working directory.
const fs::path kFixtures = fs::path(__FILE__).parent_path() / "import_fixtures";

// Creates missing parent folders and replaces an existing file. Binary mode keeps the bytes as
// given, which the malformed and non-UTF-8 cases rely on.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

json link(const std::string& url, const std::string& title) {
  // Each inner pair starts with a string, so nlohmann reads the outer braces as an object and not
  // as an array of arrays.
  return {{"type", "link"}, {"url", url}, {"title", title}};
}
json folder(const std::string& name, json children) {
  return {{"type", "folder"}, {"name", name}, {"children", std::move(children)}};
}

// A Bookmarks file whose bar holds the given Chromium nodes.
std::string chromium_file(json bar_children) {
  return json{{"roots", {{"bookmark_bar", {{"children", bar_children}, {"type", "folder"}}}}},
              {"version", 1}}
      .dump();
}
json chromium_url(const std::string& url, const std::string& name) {
  return {{"type", "url"}, {"url", url}, {"name", name}};
}

// A bar folder nested `levels` deep with one link at the bottom.
json chromium_chain(int levels) {
  // Built from the inside out: each pass wraps the node made so far, so chromium_chain(0) is the
  // bare link and chromium_chain(2) is d > d > link.
  json node = chromium_url("https://deep.example/", "fond");
  for (int i = 0; i < levels; ++i) node = {{"type", "folder"}, {"name", "d"}, {"children", {node}}};
  return node;
}

// Owns one SQLite connection for the length of a scope. Copying is off because two owners would
// close the same handle twice.
class Sqlite {
 public:
  explicit Sqlite(const fs::path& file) { sqlite3_open(file.c_str(), &db_); }
  ~Sqlite() { sqlite3_close(db_); }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;
  void exec(const std::string& sql) {
    char* err = nullptr;
    // A failed ASSERT leaves only exec(): the test is marked as failed, but the caller carries on
    // with its next statement.
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << err;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Bookmark rows form a tree through `parent`, and `position` orders the children of one folder. In
// the tests, rows hang below the built-in folders by id: 2 is the menu, 3 the toolbar and 5 the
// unfiled folder. Type 2 is a folder, and a type 1 row finds its address through fk in moz_places.
constexpr const char* kPlacesSchema =
    "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
    " visit_count INTEGER DEFAULT 0, guid TEXT);"
    "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,"
    " parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER,"
    " dateAdded INTEGER, lastModified INTEGER, guid TEXT);"
    "INSERT INTO moz_bookmarks (id, type, parent, position, title, guid) VALUES"
    " (1, 2, 0, 0, '', 'root________'), (2, 2, 1, 0, 'menu', 'menu________'),"
    " (3, 2, 1, 1, 'toolbar', 'toolbar_____'), (5, 2, 1, 3, 'unfiled', 'unfiled_____'),"
    " (6, 2, 1, 4, 'mobile', 'mobile______');";

// The address goes into the SQL as it stands, so it must hold no single quote; the same goes for
// the title in bookmark().
std::string place(int id, const std::string& url) {
  return "INSERT INTO moz_places (id, url) VALUES (" + std::to_string(id) + ", '" + url + "');";
}
// An fk of 0 stands for "no place" and is stored as NULL, as folders and separators need. The guid
// comes from the id, for example g20, so it never equals one of the built-in folders' guids.
std::string bookmark(int id, int type, int fk, int parent, int pos, const std::string& title) {
  return "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES (" +
         std::to_string(id) + ", " + std::to_string(type) + ", " +
         (fk ? std::to_string(fk) : "NULL") + ", " + std::to_string(parent) + ", " +
         std::to_string(pos) + ", '" + title + "', 'g" + std::to_string(id) + "');";
}

// A WAL-mode places.sqlite whose `wal_sql` lives only in the -wal file beside it.
void make_places(const fs::path& profile, const std::string& sql, const std::string& wal_sql = "") {
  // The process id and this counter give each call its own staging folder, even when several test
  // processes run at once.
  static int staged = 0;
  fs::path stage = fs::temp_directory_path() / ("qovi-unit-places-" + std::to_string(getpid()) +
                                                "-" + std::to_string(staged++));
  fs::create_directories(stage);
  fs::create_directories(profile);
  {
    // The connection must stay open until both files are copied: when the last connection closes,
    // SQLite moves the WAL into the database and deletes the -wal file.
    Sqlite db(stage / "places.sqlite");
    db.exec("PRAGMA journal_mode=WAL;");
    db.exec(std::string(kPlacesSchema) + sql);
    // TRUNCATE moves the schema and `sql` into the main file and empties the WAL. With automatic
    // checkpoints off, what `wal_sql` adds then stays in the WAL. When `wal_sql` is empty, the
    // -wal file copied below has zero bytes.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA wal_autocheckpoint=0;");
    if (!wal_sql.empty()) db.exec(wal_sql);
    // Copied while the writer is open, as a running Firefox leaves them.
    fs::copy_file(stage / "places.sqlite", profile / "places.sqlite");
    fs::copy_file(stage / "places.sqlite-wal", profile / "places.sqlite-wal");
  }
  // Runs after the block has closed the connection, so no open database loses its files.
  fs::remove_all(stage);
}

// Maps each regular file to its content, so comparing two snapshots shows files added, removed or
// changed. Folders are not recorded.
std::map<fs::path, std::string> snapshot(const fs::path& root) {
  std::map<fs::path, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[e.path()] = read_text_file(e.path()).value_or("<unreadable>");
  return files;
}

class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    // home and temp are siblings, so a test can check that the browser files are unchanged and,
    // separately, that no temporary copy was left behind.
    home = host.data_dir / "home";
    temp = host.data_dir / "tmp";
    fs::create_directories(home);
    fs::create_directories(temp);
    // Set before host.start(), so the host does not start with the real home or temporary folder.
    host.fake.os.environment["HOME"] = home.string();
    host.fake.os.temp = temp;
    host.start();
  }
  fs::path config(const std::string& browser) { return home / ".config" / browser; }
  fs::path firefox(const std::string& profile) { return home / ".mozilla/firefox" / profile; }
  // The command replies with JSON text inside a string, hence the second parse. It must be done by
  // the time invoke() returns, as nothing here waits for it.
  json scan() {
    auto reply = host.invoke("chrome-0", "import_scan");
    EXPECT_TRUE(reply.done && reply.error.empty()) << reply.error;
    return json::parse(reply.value.get<std::string>());
  }
  std::vector<std::string> ids(const json& sources) {
    std::vector<std::string> out;
    for (const json& s : sources) out.push_back(s["id"]);
    return out;
  }
  // Returns a reference into `sources`, which must therefore outlive the result; do not pass a
  // temporary list.
  const json& by_id(const json& sources, const std::string& id) {
    for (const json& s : sources)
      if (s["id"] == id) return s;
    // Static, so the reference handed back for an unknown id stays valid after the return.
    static const json none;
    ADD_FAILURE() << "no source " << id;
    return none;
  }

  HostFixture host;
  fs::path home, temp;
};

TEST(ImportNodes, SchemesAndFallbackTitles) {
  struct Case {
    const char* url;
    bool http;
    const char* title;  // for an empty title
  } cases[] = {
      {"\xC2\xA0\xE2\x80\x83 HtTp://www.www.a.example:81/x", true, "a.example:81"},
      {"https://b.example?q=1#f", true, "b.example"},
      {"https://u@c.example/p://q", true, "u@c.example"},
      {"\xC2\xA0javascript:alert(1)", false, "\xC2\xA0javascript:alert(1)"},
      {"httpx://d.example/", false, "d.example"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_http_url(c.url), c.http) << c.url;
    // Space, tab and the ideographic space U+3000 all count as blank, so this title is treated as
    // empty.
    EXPECT_EQ(make_link_node(c.url, " \t\xE3\x80\x80")["title"], c.title) << c.url;
    EXPECT_EQ(make_link_node(c.url, " \xC2\xA0Nom  ")["title"], "Nom") << c.url;
  }
}

TEST_F(Import, NoOtherBrowserGivesAnEmptyListAndTabsAreRefused) {
  EXPECT_EQ(host.invoke("chrome-0", "import_scan").value, "[]");
  auto refused = host.invoke("content-0-0", "import_scan");
  EXPECT_EQ(refused.error, "Action non autorisée depuis une page web.");
}

TEST_F(Import, ChromeFixtureConvertsToFavourites) {
  fs::create_directories(config("google-chrome/Default"));
  fs::copy_file(kFixtures / "Bookmarks", config("google-chrome/Default/Bookmarks"));
  fs::copy_file(kFixtures / "Local State", config("google-chrome/Local State"));
  json sources = scan();
  ASSERT_EQ(sources.size(), 1u);
  const json& s = sources[0];
  EXPECT_EQ(s["id"], "chromium:Google Chrome:Default");
  EXPECT_EQ(s["browser"], "Google Chrome");
  EXPECT_EQ(s["profile"], "Personnel");
  EXPECT_TRUE(s["error"].is_null());
  // The second link keeps its address exactly, leading spaces and capitals included; only the
  // title made from it is tidied. The folder with an empty name stays unnamed.
  json bar = {link("https://www.lemonde.fr/", "Le Monde"),
              link("  HTTPS://www.www.example.org:8443/chemin?q=1", "example.org:8443"),
              folder("Travail", {link("http://intranet.local/outil", "Outil interne"),
                                 folder("", {link("https://doc.example.com/", "Doc")})})};
  EXPECT_EQ(s["bar"], bar);
  // The empty mobile root gives no folder; the script-only folder is dropped.
  EXPECT_EQ(
      s["others"],
      json({folder("Autres favoris", {link("https://cuisine.example.fr/tarte", "Recette")})}));
  // Links only, at any depth: two directly in the bar, one in "Travail", one in the unnamed folder
  // below it, and one in the others.
  EXPECT_EQ(s["count"], 5);
  // nlohmann writes keys in sorted order, so "bar" comes first.
  EXPECT_EQ(s.dump().substr(0, 8), "{\"bar\":[");
}

TEST_F(Import, ProfilesComeInOrderWithTheirDisplayNames) {
  // "a~b" and "System Profile" hold a Bookmarks file too, yet must not show up in the list.
  for (const char* p : {"Profile 2", "Profile 10", "Default", "a~b", "Profile 3", "System Profile"})
    write(config("google-chrome") / p / "Bookmarks", chromium_file(json::array()));
  // A profile folder without a Bookmarks file, which gives no source.
  fs::create_directories(config("google-chrome/Guest Profile"));
  fs::copy_file(kFixtures / "Local State", config("google-chrome/Local State"));
  write(config("opera/Bookmarks"), chromium_file(json::array()));
  write(config("chromium/Default/Bookmarks"), chromium_file(json::array()));
  write(config("vivaldi/Default/Bookmarks"), chromium_file(json::array()));
  write(config("vivaldi/Profile 1/Bookmarks"), chromium_file(json::array()));
  write(config("BraveSoftware/Brave-Browser/Bookmarks"), chromium_file(json::array()));
  write(config("BraveSoftware/Brave-Browser/Default/Bookmarks"), chromium_file(json::array()));
  json sources = scan();
  // Browsers come in a fixed order, not the one they were written in. Default leads its profiles
  // and the rest sort as text, so "Profile 10" comes before "Profile 2". A Bookmarks file directly
  // in the browser's folder has an empty last part in its id.
  EXPECT_EQ(ids(sources),
            (std::vector<std::string>{
                "chromium:Google Chrome:Default", "chromium:Google Chrome:Profile 10",
                "chromium:Google Chrome:Profile 2", "chromium:Google Chrome:Profile 3",
                "chromium:Brave:Default", "chromium:Brave:", "chromium:Vivaldi:Default",
                "chromium:Vivaldi:Profile 1", "chromium:Chromium:Default", "chromium:Opera:"}));
  struct Case {
    const char* id;
    const char* profile;
  } cases[] = {
      {"chromium:Google Chrome:Default", "Personnel"},
      {"chromium:Google Chrome:Profile 10", "Travail"},
      {"chromium:Google Chrome:Profile 2", "Profile 2"},  // several profiles, no name
      {"chromium:Google Chrome:Profile 3", ""},           // an empty stored name stays empty
      {"chromium:Vivaldi:Profile 1", "Profile 1"},
      {"chromium:Chromium:Default", ""},  // one profile, no name
      {"chromium:Opera:", ""},
  };
  for (const Case& c : cases) {
    const json& s = by_id(sources, c.id);
    EXPECT_EQ(s["profile"], c.profile) << c.id;
    EXPECT_EQ(s["count"], 0) << c.id;
    EXPECT_TRUE(s["error"].is_null()) << c.id;
  }
}

TEST_F(Import, TildeInAFolderNameIsEscapedForTheLookup) {
  write(config("google-chrome/Profile a~b/Bookmarks"), chromium_file(json::array()));
  // JSON Pointer writes a tilde as ~0. The second key is the escaped spelling of the first, so a
  // lookup that escaped twice, or used the escaped name as a plain key, would return "faux".
  write(
      config("google-chrome/Local State"),
      R"({"profile":{"info_cache":{"Profile a~b":{"name":"Avec tilde"},"Profile a~0b":{"name":"faux"}}}})");
  json sources = scan();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0]["profile"], "Avec tilde");
}

TEST_F(Import, BrokenBookmarksFilesBecomeErrorSourcesAndTheOthersStillImport) {
  std::string good = chromium_file({chromium_url("https://ok.example/", "ok")});
  // Valid JSON without roots counts as an empty profile, not as an error, whereas a file of zero
  // bytes is an error.
  struct Case {
    const char* profile;
    std::string text;
    bool error;
    int count;
  } cases[] = {
      {"Profile 1", good.substr(0, good.size() / 2), true, 0},  // truncated
      {"Profile 2", good + " \n\t", false, 1},                  // white space may follow
      {"Profile 3", good + " x", true, 0},                      // trailing garbage
      {"Profile 4", R"({"version":1})", false, 0},              // no roots
      {"Profile 5", "", true, 0},
      {"Profile 6", "\xff\xfe{", true, 0},
  };
  for (const Case& c : cases) write(config("google-chrome") / c.profile / "Bookmarks", c.text);
  write(config("google-chrome/Local State"), "{not json");
  // A broken Firefox profile sits next to a good one, and the good one must still give its link.
  write(firefox("ab.default/places.sqlite"), "");
  make_places(firefox("cd.default"),
              place(10, "https://ff.example/") + bookmark(20, 1, 10, 3, 0, "ff"));
  json sources = scan();
  for (const Case& c : cases) {
    const json& s = by_id(sources, std::string("chromium:Google Chrome:") + c.profile);
    EXPECT_EQ(s["error"].is_string(), c.error) << c.profile << " " << s.dump();
    if (c.error) {
      // rfind with position 0 can match only at the start, so this checks the prefix and leaves
      // the rest of the message open.
      EXPECT_EQ(s["error"].get<std::string>().rfind("Lecture impossible : ", 0), 0u);
    }
    EXPECT_EQ(s["count"], c.count) << c.profile;
    EXPECT_EQ(s["profile"], c.profile);  // Local State unreadable: the folder names
  }
  EXPECT_EQ(by_id(sources, "firefox:cd.default")["count"], 1);
}

TEST_F(Import, DeepNestingIsCutAtTheDepthLimitWithoutOverflowingTheStack) {
  // 63 folders below the bar keep their link (converted down to depth 63); 64 do not.
  json kept = chromium_children_to_favs({{"children", {chromium_chain(63)}}}, 0);
  EXPECT_EQ(count_links(kept), 1u);
  json dropped = chromium_children_to_favs({{"children", {chromium_chain(64)}}}, 0);
  EXPECT_TRUE(dropped.empty());

  // Well-formed JSON with 100000 nested folders, next to an ordinary link. The scan must report no
  // error, keep the link and drop the whole chain, since no link is left in it.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += R"({"type":"folder","children":[)";
  for (int i = 0; i < 100000; ++i) deep += "]}";
  std::string text =
      R"({"roots":{"bookmark_bar":{"children":[{"type":"url","url":"https://a.example/","name":"a"},)" +
      deep + "]}}}";
  write(config("google-chrome/Default/Bookmarks"), text);
  json sources = scan();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_TRUE(sources[0]["error"].is_null());
  EXPECT_EQ(sources[0]["bar"], json({link("https://a.example/", "a")}));
}

TEST_F(Import, FirefoxReadsTheWalCopyAndLeavesTheLiveFilesAlone) {
  // Below the toolbar: 20 is a plain link, 21 a script that is dropped, 22 an untitled folder that
  // becomes "Dossier", 23 an untitled link inside it that takes its host as title, and 24 a
  // separator that is dropped. 25 is in the menu, 26 is an empty folder that vanishes, and 27
  // exists only in the WAL.
  make_places(firefox("x1y2.default-release"),
              place(10, "https://mdn.example/") + place(11, "javascript:void(0)") +
                  place(12, "https://menu.example/") + bookmark(20, 1, 10, 3, 0, "MDN") +
                  bookmark(21, 1, 11, 3, 1, "script") + bookmark(22, 2, 0, 3, 2, "") +
                  bookmark(23, 1, 12, 22, 0, "") + bookmark(24, 3, 0, 3, 3, "") +
                  bookmark(25, 1, 12, 2, 0, "Menu") + bookmark(26, 2, 0, 5, 0, "vide"),
              place(13, "https://nouveau.example/") + bookmark(27, 1, 13, 3, 4, "Nouveau"));
  make_places(firefox("sansPoint"), "");
  // A folder with a -wal file but no places.sqlite is no profile and must not be listed.
  write(firefox("0vide/places.sqlite-wal"), "");
  auto before = snapshot(home);
  json sources = scan();
  EXPECT_EQ(ids(sources),
            (std::vector<std::string>{"firefox:sansPoint", "firefox:x1y2.default-release"}));
  const json& s = by_id(sources, "firefox:x1y2.default-release");
  EXPECT_EQ(s["browser"], "Firefox");
  // The display name is the part after the dot; "sansPoint" has no dot and is shown whole.
  EXPECT_EQ(s["profile"], "default-release");
  EXPECT_EQ(s["bar"], json({link("https://mdn.example/", "MDN"),
                            folder("Dossier", {link("https://menu.example/", "menu.example")}),
                            link("https://nouveau.example/", "Nouveau")}));
  EXPECT_EQ(s["others"],
            json({folder("Menu des marque-pages", {link("https://menu.example/", "Menu")})}));
  // 20, 23, 25 and 27. Seeing 27 among them proves that the WAL was read along with the main file.
  EXPECT_EQ(s["count"], 4);
  const json& empty = by_id(sources, "firefox:sansPoint");
  EXPECT_EQ(empty["profile"], "sansPoint");
  EXPECT_EQ(empty["count"], 0);
  EXPECT_TRUE(empty["error"].is_null());
  // Opening a WAL database in place can create or change the files beside it, and that would show
  // up here.
  EXPECT_EQ(snapshot(home), before);
  EXPECT_TRUE(fs::is_empty(temp));
  // A lower bound, one for each of the two profiles, because the counter is global and not reset
  // by this test.
  EXPECT_EQ(import_counter.load() >= 2, true);
}

TEST_F(Import, BadDatabasesAreErrorSourcesAndLockedOnesStillRead) {
  std::string noise;
  // Fixed arithmetic gives the same noise on each run. The first byte is 13, so the file cannot
  // start with SQLite's "SQLite format 3" header.
  for (int i = 0; i < 8192; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
  write(firefox("a.bruit/places.sqlite"), noise);
  write(firefox("b.vide/places.sqlite"), "");  // an empty file is an empty database: no table
  make_places(firefox("c.verrou"),
              place(10, "https://verrou.example/") + bookmark(20, 1, 10, 3, 0, "v"));
  Sqlite holder(firefox("c.verrou/places.sqlite"));
  // The transaction stays open for the whole scan and is rolled back only afterwards, so the
  // profile is read while another connection holds it.
  holder.exec("BEGIN EXCLUSIVE;");
  json sources = scan();
  holder.exec("ROLLBACK;");
  // The text after the prefix is SQLite's own message, so a change in its wording would fail this
  // check.
  EXPECT_EQ(by_id(sources, "firefox:a.bruit")["error"],
            "Lecture impossible : file is not a database");
  EXPECT_EQ(by_id(sources, "firefox:b.vide")["error"],
            "Lecture impossible : no such table: moz_bookmarks");
  EXPECT_EQ(by_id(sources, "firefox:c.verrou")["count"], 1);
  EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(Import, FirefoxDepthLimitAndDamagedTrees) {
  std::string sql = place(10, "https://fond.example/");
  int parent = 3;
  // Folders 100 to 169 are nested below the toolbar, with the only link inside the last one. That
  // is past the depth limit, so the count is 0.
  for (int i = 0; i < 70; ++i) {
    sql += bookmark(100 + i, 2, 0, parent, 0, "n");
    parent = 100 + i;
  }
  sql += bookmark(300, 1, 10, parent, 0, "fond");
  make_places(firefox("p.deep"), sql);
  json sources = scan();
  EXPECT_EQ(by_id(sources, "firefox:p.deep")["count"], 0);

  FirefoxRows rows;
  int64_t folder_id = 3;
  // Chains folder 3 to 1003, 2003 and so on up to 64003. Walked from depth 0, folder 64003 is
  // reached at depth 64, the last one whose links are kept.
  for (int64_t depth = 0; depth < 64; ++depth) {
    rows.by_parent[folder_id].push_back({folder_id + 1000, folder_id, 2, "n", "", ""});
    folder_id += 1000;
  }
  rows.by_parent[folder_id].push_back({1, folder_id, 1, "", "https://bas.example/", ""});
  EXPECT_EQ(count_links(firefox_folder_to_fav(rows, 3, 0)), 1u);  // the link sits at depth 64
  // The record of walked folders lives in `rows` and outlasts a walk. Left in place, it could make
  // the next count 0 without the depth limit playing a part. Starting at depth 1 puts the link at
  // 65, one too deep.
  rows.expanded.clear();
  EXPECT_EQ(count_links(firefox_folder_to_fav(rows, 3, 1)), 0u);

  // A damaged table without unique ids: a folder holding itself twice is walked once.
  FirefoxRows looping;
  // Folder 7 lists itself as two children, "a" and "b", beside one real link. Without the record
  // of walked folders the recursion would repeat; with it, the link counts once.
  looping.by_parent[7] = {
      {7, 7, 2, "a", "", ""}, {7, 7, 2, "b", "", ""}, {8, 7, 1, "", "https://l.example/", ""}};
  EXPECT_EQ(count_links(firefox_folder_to_fav(looping, 7, 0)), 1u);
}

TEST_F(Import, ALoopingProfileFolderIsSkipped) {
  fs::create_directories(config("google-chrome"));
  // The target is relative to the link's own folder, so the link points to itself and resolving it
  // fails. The scan must go on to "Profile 1" instead of stopping there.
  fs::create_symlink("Default", config("google-chrome/Default"));
  write(config("google-chrome/Profile 1/Bookmarks"),
        chromium_file({chromium_url("http://a.example", "")}));
  fs::create_directories(home / ".mozilla/firefox");
  fs::create_symlink("l.loop", firefox("l.loop"));
  json sources = scan();
  EXPECT_EQ(ids(sources), (std::vector<std::string>{"chromium:Google Chrome:Profile 1"}));
  EXPECT_EQ(sources[0]["bar"], json({link("http://a.example", "a.example")}));
}

TEST_F(Import, SnapFirefoxProfilesHaveIdsOfTheirOwn) {
  make_places(firefox("x.default"), "");
  // Both folders are called x.default, so the id of the second gets a "snap/" part to keep the two
  // sources apart.
  make_places(home / "snap/firefox/common/.mozilla/firefox/x.default", "");
  EXPECT_EQ(ids(scan()), (std::vector<std::string>{"firefox:x.default", "firefox:snap/x.default"}));
  EXPECT_TRUE(fs::is_empty(temp));
}

}  // namespace
}  // namespace qovi
