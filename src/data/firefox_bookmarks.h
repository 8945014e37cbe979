#pragma once
// Firefox profiles: bookmarks in places.sqlite, read from a private copy, never in place.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qovi {

struct FirefoxBookmarkRow {
  int64_t id = 0;
  int64_t parent = 0;
  int64_t type = 0;  // 1 bookmark, 2 folder; others are ignored
  std::string title, url, guid;
};

struct FirefoxRows {
  std::map<int64_t, std::vector<FirefoxBookmarkRow>> by_parent;  // each in position order
  std::map<std::string, int64_t> ids_by_guid;
  // Folders converted so far: a folder is expanded once, so a damaged tree that loops or
  // repeats ids cannot make the conversion run away.
  std::set<int64_t> expanded;
};

inline constexpr int kFirefoxMaxDepth = 64;

// Numbers the scratch folders of the process.
extern std::atomic<uint32_t> import_counter;

nlohmann::json firefox_folder_to_fav(FirefoxRows& rows, int64_t folder, int depth);
// Profile folders holding a regular places.sqlite, sorted by path.
std::vector<std::filesystem::path> find_places_sqlite(const std::filesystem::path& profiles);
// One source per profile of the folder; ids are `id_prefix` + the folder name.
std::vector<nlohmann::json> read_firefox_profiles(const std::filesystem::path& profiles,
                                                  const std::string& id_prefix,
                                                  const std::filesystem::path& temp_dir);

}  // namespace qovi
