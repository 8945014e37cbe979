/*
 * Keeps the history of ended downloads as one JSON array. Each new record means reading the whole
 * file, appending, trimming and writing it all back, after which the pages are told.
 */
#include "data/downloads_file.h"

#include "app/app.h"
#include "app/clock.h"
#include "app/data_folder.h"
#include "app/file_io.h"
#include "data/json_object_file.h"

namespace qovi {
namespace {

using nlohmann::json;

template <class T>
json or_null(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

}  // namespace

json download_record_json(const DownloadRecord& r, uint64_t ts) {
  return {{"name", r.name},
          {"path", or_null(r.path)},
          {"size", or_null(r.size)},
          {"start", or_null(r.start)},
          {"success", r.success},
          {"ts", ts},
          {"url", r.url}};
}

std::string append_download_record(const std::optional<std::string>& stored, const json& record) {
  // Broken text gives a discarded value instead of an exception; that value is no array, so the
  // next line starts an empty list.
  json records = json::parse(stored.value_or("[]"), nullptr, /*allow_exceptions=*/false);
  if (!records.is_array()) records = json::array();
  records.push_back(record);
  if (records.size() > kMaxDownloadRecords) {
    // Drops from the front, where the oldest are: 1001 records lose one, and a file that somehow
    // held 1200 is cut by 201 after the append.
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(
                                                         records.size() - kMaxDownloadRecords));
  }
  // Names and addresses come from web pages: bytes that are no UTF-8 become U+FFFD.
  return compact_json(records);
}

Result<std::filesystem::path> downloads_path(const App& app) {
  return data_file_path(app, "downloads.json");
}

void persist_downloads(App& app, const DownloadRecord& record) {
  auto path = downloads_path(app);
  if (!path) return;
  std::string text =
      append_download_record(read_text_file(*path), download_record_json(record, now_ms(app)));
  // A full disk loses this record, never the file.
  (void)write_file_atomic(*path, text);
  // Carries no data and is sent whether or not the write succeeded.
  app.events().emit_all("downloads-updated", nullptr);
}

}  // namespace qovi
