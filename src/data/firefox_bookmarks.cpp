/*
 * Turns the bookmarks of Firefox profiles into import sources. For each profile found, the
 * database is copied to a scratch folder, its rows are read into maps by parent and by guid, and
 * the trees under the four root folders are built from those maps. A profile that fails becomes an
 * error source and the others go on.
 */
#include "data/firefox_bookmarks.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "data/import_nodes.h"
#include "data/scratch_folder.h"
#include "platform/result.h"

namespace qovi {

std::atomic<uint32_t> import_counter{0};

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The left join keeps folders, which have no row in moz_places, and IFNULL gives them an empty
// address. Ordering by position lets the rows be appended to their parent's list as they come.
constexpr const char* kQuery =
    "SELECT b.id, b.parent, b.type, IFNULL(b.title,''), IFNULL(p.url,''), IFNULL(b.guid,'') "
    "FROM moz_bookmarks b LEFT JOIN moz_places p ON b.fk = p.id ORDER BY b.parent, b.position";

struct DbClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// The text is fetched before its byte count, the order SQLite asks for, since fetching may convert
// the value and change its length.
std::string column_text(sqlite3_stmt* s, int col) {
  const unsigned char* text = sqlite3_column_text(s, col);
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<size_t>(sqlite3_column_bytes(s, col)))
              : std::string();
}

Result<FirefoxRows> query_rows(const fs::path& copy) {
  sqlite3* raw = nullptr;
  // Opened for writing because SQLite may have to create its shared-memory file and replay the
  // log; only the copy is touched.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(copy.c_str(), &raw, flags, nullptr);
  // Owned before the result is checked: a failed open usually still yields a handle that must be
  // closed. It is null when SQLite could not allocate one, hence the two ways to get the message
  // below.
  Db db(raw);
  if (rc != SQLITE_OK) return Error{raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), 5000);
  sqlite3_stmt* raw_stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), kQuery, -1, &raw_stmt, nullptr) != SQLITE_OK)
    return Error{sqlite3_errmsg(db.get())};
  // Declared after the connection, so it is finalized before the connection closes.
  Stmt stmt(raw_stmt);
  FirefoxRows rows;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = stmt.get();
    FirefoxBookmarkRow row{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                           sqlite3_column_int64(s, 2), column_text(s, 3),
                           column_text(s, 4),          column_text(s, 5)};
    // Must come before the row is moved into its parent's list, which would empty the guid.
    rows.ids_by_guid[row.guid] = row.id;
    rows.by_parent[row.parent].push_back(std::move(row));
  }
  // Any other ending is an error, so a list cut short is not passed off as complete.
  if (rc != SQLITE_DONE) return Error{sqlite3_errmsg(db.get())};
  return rows;
}

// Both copies land in a folder of our own; the log is optional, the database is not.
Result<FirefoxRows> read_copy(const fs::path& profile, const fs::path& temp_dir) {
  // The process id and the counter keep the prefixes of parallel processes and of successive reads
  // apart.
  std::string prefix = "qovi-import-" + std::to_string(getpid()) + "-" +
                       std::to_string(import_counter.fetch_add(1)) + "-";
  std::error_code ec;
  fs::create_directories(temp_dir, ec);
  auto scratch = ScratchFolder::create(temp_dir, prefix);
  if (!scratch) return Error{scratch.error()};
  fs::path copy = scratch->path() / "places.sqlite";
  if (!fs::copy_file(profile / "places.sqlite", copy, ec)) return Error{ec.message()};
  // The log must keep this name beside the copy, or SQLite will not find it and changes not yet
  // merged into the database would be missing. A failed copy of it is ignored.
  if (fs::is_regular_file(profile / "places.sqlite-wal", ec))
    fs::copy_file(profile / "places.sqlite-wal", scratch->path() / "places.sqlite-wal", ec);
  return query_rows(copy);
}

// A missing root gives an empty list. The rows are not const because the set of expanded folders
// is shared by all roots.
json root_contents(FirefoxRows& rows, const char* guid) {
  auto it = rows.ids_by_guid.find(guid);
  if (it == rows.ids_by_guid.end()) return json::array();
  return firefox_folder_to_fav(rows, it->second, 0);
}

// Cuts through the first dot: "ab12.default-release" shows as "default-release", and a name
// without a dot stays whole.
std::string display_name(const std::string& folder) {
  size_t dot = folder.find('.');
  return dot == std::string::npos ? folder : folder.substr(dot + 1);
}

}  // namespace

json firefox_folder_to_fav(FirefoxRows& rows, int64_t folder, int depth) {
  json out = json::array();
  // The folder is marked before its children are visited, so one that contains itself gets an
  // empty list the second time. Depths 0 to 64 are expanded, 65 is not.
  if (depth > kFirefoxMaxDepth || !rows.expanded.insert(folder).second) return out;
  auto it = rows.by_parent.find(folder);
  if (it == rows.by_parent.end()) return out;
  for (const FirefoxBookmarkRow& row : it->second) {
    if (row.type == 1 && is_http_url(row.url)) {
      out.push_back(make_link_node(row.url, row.title));
    } else if (row.type == 2) {
      json children = firefox_folder_to_fav(rows, row.id, depth + 1);
      // Folders left without any usable link are dropped, which also removes parents holding only
      // such folders.
      if (!children.empty())
        out.push_back(
            make_folder_node(row.title.empty() ? "Dossier" : row.title, std::move(children)));
    }
  }
  return out;
}

std::vector<fs::path> find_places_sqlite(const fs::path& profiles) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(profiles, ec), end;
  // A missing or unreadable folder gives no profiles, and an error on the way keeps those found so
  // far. Each file test has its own error code, so one bad profile does not end the scan.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code file_ec;
    if (fs::is_regular_file(it->path() / "places.sqlite", file_ec)) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<json> read_firefox_profiles(const fs::path& profiles, const std::string& id_prefix,
                                        const fs::path& temp_dir) {
  std::vector<json> sources;
  for (const fs::path& folder : find_places_sqlite(profiles)) {
    std::string name = folder.filename().string();
    std::string id = id_prefix + name, profile = display_name(name);
    Result<FirefoxRows> rows = read_copy(folder, temp_dir);
    if (!rows) {
      sources.push_back(make_error_source(id, "Firefox", profile, rows.error()));
      continue;
    }
    // The toolbar is converted first, so a folder reachable from two roots appears only under the
    // earlier one.
    json bar = root_contents(*rows, "toolbar_____"), others = json::array();
    append_root_folder(others, "Menu des marque-pages", root_contents(*rows, "menu________"));
    append_root_folder(others, "Autres marque-pages", root_contents(*rows, "unfiled_____"));
    append_root_folder(others, "Marque-pages mobiles", root_contents(*rows, "mobile______"));
    sources.push_back(make_source(id, "Firefox", profile, std::move(bar), std::move(others)));
  }
  return sources;
}

}  // namespace qovi
