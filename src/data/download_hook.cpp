/*
 * Follows a tab's download from request to end. A request picks a free path, adds an entry to the
 * shared DlState, starts the progress reporter and tells the tab's chrome. Byte counts then update
 * that entry by its key, and the end removes it and writes a record to the downloads file. Own
 * pages take a shorter way that only picks the path.
 */
#include "data/download_hook.h"

#include <system_error>

#include "app/app.h"
#include "app/clock.h"
#include "app/file_io.h"
#include "data/dl_state.h"
#include "data/download_names.h"
#include "data/download_progress.h"
#include "data/downloads_file.h"
#include "url/percent_encode.h"

namespace qovi {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string lossy_text(const std::string& bytes) {
  return url::utf8_replace_invalid(bytes);
}

// The server's or the page's name when it is usable text, else one from the address.
std::string requested_name(const platform::DownloadRequest& request) {
  std::string name = request.suggested_name;
  if (name.empty() || !is_utf8(name)) name = lossy_text(file_name_from_url(request.url));
  return safe_file_name(name);
}

// The Downloads folder, created when missing; none when it cannot be had.
std::optional<fs::path> downloads_folder(const App& app) {
  std::optional<fs::path> folder = app.os().downloads_dir();
  if (!folder) return std::nullopt;
  std::error_code ec;
  // A folder that already exists is no error here but makes the call return false, so the error
  // code is tested and not the return value.
  fs::create_directories(*folder, ec);
  if (ec || !fs::is_directory(*folder, ec)) return std::nullopt;
  return folder;
}

std::optional<uint64_t> size_of(const fs::path& path) {
  std::error_code ec;
  uint64_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

// Shared by the three callbacks of one handle_download call. It holds the app by reference, so the
// app must outlive them.
struct Hook {
  App& app;
  DownloadHookContext tab;
  std::shared_ptr<DlState> state;

  std::optional<fs::path> request(const platform::DownloadRequest& r) const {
    std::optional<fs::path> folder = downloads_folder(app);
    // Without a folder of the user's, the engine would pick one of its own: refused.
    if (!folder) return std::nullopt;
    // Paths of running downloads count as taken because their files may not exist yet: two quick
    // requests for "a.zip" get "a.zip" and "a (1).zip".
    fs::path path = unique_download_path(*folder, requested_name(r), state->paths());
    std::string name = lossy_text(path.filename().string());
    DlEntry entry{std::nullopt,     r.url,       path,  name, tab.tab_label,
                  state->take_id(), now_ms(app), r.key, 0};
    // Taken before the entry is moved away, for the event below.
    uint64_t id = entry.id;
    state->add(std::move(entry));
    platform::Events& events = app.events();
    // Must follow the add: the loop stops on an empty list, so started earlier it could end before
    // this download is in it. The emitter runs on the reporter's thread and refers to the app's
    // events.
    start_progress_thread(
        state, [&events](const json& snapshot) { events.emit_all("download-progress", snapshot); });
    bool close = !tab.page_started->load();
    app.events().emit_to(tab.chrome_label, "download-started",
                         {{"close", close}, {"id", id}, {"name", name}, {"tab", tab.tab_id}});
    return path;
  }

  void end(const platform::DownloadEnd& e) const {
    // The removed entry fills in what the end event lacks: path, name and start time. Without an
    // entry the record is still written, with a null start.
    std::optional<DlEntry> entry = state->remove(e.key);
    std::optional<fs::path> path = e.path;
    if (!path && entry) path = entry->path;
    DownloadRecord record;
    record.url = e.url;
    record.success = e.success;
    if (path && !path->filename().empty()) {
      record.name = lossy_text(path->filename().string());
    } else {
      record.name = entry ? entry->name : lossy_text(file_name_from_url(e.url));
    }
    if (path) {
      record.path = lossy_text(path->string());
      // Measured on disk and not taken from the received count; a file that cannot be read leaves
      // the size null.
      record.size = size_of(*path);
    }
    if (entry) record.start = entry->start;
    persist_downloads(app, record);
    // Sent at once, so the pages need not wait for the reporter's next round to see the list
    // without this download.
    app.events().emit_all("download-progress", state->snapshot());
    app.events().emit_to(tab.chrome_label, "download-finished",
                         {{"name", record.name}, {"success", record.success}});
  }
};

}  // namespace

platform::DownloadHooks handle_download(App& app, DownloadHookContext context) {
  std::shared_ptr<DlState> state = app.state().get<DlState>();
  if (!state) return {};
  auto hook = std::make_shared<const Hook>(Hook{app, std::move(context), std::move(state)});
  platform::DownloadHooks hooks;
  hooks.request = [hook](const platform::DownloadRequest& r) { return hook->request(r); };
  hooks.received = [hook](uint64_t key, uint64_t received) {
    hook->state->set_received(key, received);
  };
  hooks.end = [hook](const platform::DownloadEnd& e) { hook->end(e); };
  return hooks;
}

// Looks the state up at each request and works without one; then only what exists on disk counts
// as taken.
platform::DownloadRoute own_page_download_route(App& app) {
  return [&app](const platform::DownloadRequest& r) -> std::optional<fs::path> {
    std::optional<fs::path> folder = downloads_folder(app);
    if (!folder) return std::nullopt;
    std::vector<fs::path> taken;
    if (auto state = app.state().get<DlState>()) taken = state->paths();
    return unique_download_path(*folder, requested_name(r), taken);
  };
}

}  // namespace qovi
