// Times scan_browser_bookmarks over a generated home: one Chromium profile and one Firefox
// profile of 20,000 bookmarks each, in folders of 100. Prints the best and median of the runs.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/import_scan.h"

namespace fs = std::filesystem;
using nlohmann::json;

// Must be a multiple of kPerFolder: the folder count is an integer division (20000 / 100 = 200),
// so a remainder would be dropped and main's final count would not match.
constexpr int kLinks = 20000;
constexpr int kPerFolder = 100;

void write_chromium(const fs::path& profile) {
  json bar = json::array();
  for (int f = 0; f < kLinks / kPerFolder; ++f) {
    json children = json::array();
    for (int i = 0; i < kPerFolder; ++i) {
      // Numbers run on across folders, so each id, guid and URL is unique: folder 3, link 7 gives
      // 307.
      int n = f * kPerFolder + i;
      children.push_back({{"type", "url"},
                          {"id", std::to_string(n)},
                          {"guid", "g" + std::to_string(n)},
                          {"date_added", "13345678901234567"},
                          {"name", "Page " + std::to_string(n)},
                          {"url", "https://site" + std::to_string(n) + ".example/chemin"}});
    }
    bar.push_back(
        {{"type", "folder"}, {"name", "Dossier " + std::to_string(f)}, {"children", children}});
  }
  fs::create_directories(profile);
  // The stream is a temporary, so the file is flushed and closed when this statement ends, before
  // any scan.
  std::ofstream(profile / "Bookmarks") << json{
      {"roots", {{"bookmark_bar", {{"type", "folder"}, {"children", bar}}}}},
      {"version", 1}}.dump(3);
}

void write_firefox(const fs::path& profile) {
  fs::create_directories(profile);
  sqlite3* db = nullptr;
  sqlite3_open((profile / "places.sqlite").c_str(), &db);
  // The journal mode is set before BEGIN because SQLite cannot switch to WAL inside a transaction.
  // One transaction then holds all the inserts, which spares a commit per row.
  std::string sql =
      "PRAGMA journal_mode=WAL; BEGIN;"
      "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
      "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent "
      "INTEGER,"
      " position INTEGER, title TEXT, guid TEXT);"
      "INSERT INTO moz_bookmarks VALUES (1,2,NULL,0,0,'','root________'),"
      " (3,2,NULL,1,0,'','toolbar_____');";
  // Starts above the fixed rows 1 and 3. Folders and links share the counter: the first folder is
  // 10, its links 11 to 110, the next folder 111.
  int id = 10;
  for (int f = 0; f < kLinks / kPerFolder; ++f) {
    int folder = id++;
    sql += "INSERT INTO moz_bookmarks VALUES (" + std::to_string(folder) + ",2,NULL,3," +
           std::to_string(f) + ",'Dossier','f" + std::to_string(folder) + "');";
    for (int i = 0; i < kPerFolder; ++i, ++id) {
      std::string n = std::to_string(id);
      sql += "INSERT INTO moz_places VALUES (" + n + ",'https://site" + n + ".example/');";
      // The link's number is both its own id and its fk, the moz_places row inserted just before.
      sql += "INSERT INTO moz_bookmarks VALUES (" + n + ",1," + n + "," + std::to_string(folder) +
             "," + std::to_string(i) + ",'Page " + n + "','b" + n + "');";
    }
  }
  sql += "COMMIT;";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

int main() {
  std::string pattern = (fs::temp_directory_path() / "qovi-import-bench.XXXXXX").string();
  // mkdtemp fills in the X's in place, so home can only be taken from pattern afterwards.
  if (!mkdtemp(pattern.data())) return 1;
  fs::path home = pattern;
  write_chromium(home / ".config/google-chrome/Default");
  write_firefox(home / ".mozilla/firefox/ab.default-release");
  qovi::ImportHome where{home / ".config", home, home / "tmp"};

  std::vector<double> ms;
  size_t links = 0;
  for (int run = 0; run < 15; ++run) {
    auto start = std::chrono::steady_clock::now();
    json sources = qovi::scan_browser_bookmarks(where);
    // Serialising the result is part of the timed work.
    std::string reply = sources.dump();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    // Reset on each run, so the total is the last run's and not the sum of all 15.
    links = 0;
    for (const json& s : sources) links += s["count"].get<size_t>();
  }
  // Sorting puts the best time first and, with 15 runs, the median at index 7.
  std::sort(ms.begin(), ms.end());
  std::printf(
      "import_scan: %zu links from 2 profiles, best %.1f ms, median %.1f ms (goal: under 300 ms)\n",
      links, ms.front(), ms[ms.size() / 2]);
  fs::remove_all(home);
  // Both profiles must be found in full, 40000 links, or the bench exits with 1.
  return links == 2 * kLinks ? 0 : 1;
}
