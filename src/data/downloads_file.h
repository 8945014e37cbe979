#pragma once
// downloads.json: the records of ended downloads, oldest first, at most 1000.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace qovi {

class App;

inline constexpr size_t kMaxDownloadRecords = 1000;

struct DownloadRecord {
  std::string url;
  std::optional<std::string> path;
  std::string name;
  std::optional<uint64_t> size;
  std::optional<uint64_t> start;
  bool success = false;
};

// {"name","path","size","start","success","ts","url"}
nlohmann::json download_record_json(const DownloadRecord& record, uint64_t ts);

// The stored text with one more record, the oldest dropped past the cap. Text that is no JSON
// array starts a new one; elements of other shapes stay as they are.
std::string append_download_record(const std::optional<std::string>& stored,
                                   const nlohmann::json& record);

Result<std::filesystem::path> downloads_path(const App& app);
// Appends the record and announces downloads-updated; without a data folder, neither.
void persist_downloads(App& app, const DownloadRecord& record);

}  // namespace qovi
