/*
 * Builds the kids-mode state without waiting for the network, then refreshes the lists behind it.
 * At start load_kid_state takes the seeds, loads the cached files and returns; if a list is not
 * fresh, a detached thread downloads, rebuilds the lists from seeds and files, and swaps them into
 * the same state.
 */
#include "protection/kid_list_thread.h"

#include <system_error>
#include <thread>

#include "app/app.h"
#include "app/data_folder.h"
#include "app/file_io.h"
#include "protection/kid_lists.h"
#include "protection/kid_seeds.h"
#include "url/percent_encode.h"

namespace qovi {
namespace {

std::optional<KidListSources> configured_sources(const App& app) {
  const std::vector<std::string>& urls = app.config().kid_list_sources;
  // Another count of addresses means no download, since each address belongs to a file by its
  // position.
  if (urls.size() != kKidListFiles.size()) return std::nullopt;
  return KidListSources{{urls[0], urls[1], urls[2]}, FetchOptions{}};
}

KidLists seeded_lists() {
  KidLists lists;
  seed_kid_lists(lists);
  return lists;
}

}  // namespace

void fetch_kid_lists(const std::filesystem::path& folder, const std::shared_ptr<KidState>& state,
                     const KidListSources& sources) {
  HttpsClient client(sources.fetch);
  const auto now = std::filesystem::file_time_type::clock::now();
  for (size_t i = 0; i < kKidListFiles.size(); ++i) {
    const std::filesystem::path file = folder / kKidListFiles[i].name;
    std::error_code ec;
    if (std::filesystem::exists(file, ec) && kid_list_fresh(file, now)) continue;
    Result<std::string> body = client.get(sources.urls[i]);
    // A failed or blank download leaves the old file, whatever its age.
    if (!body) continue;
    std::string text = url::utf8_replace_invalid(*body);
    if (!trim_space(text).empty()) (void)write_file_atomic(file, text);
  }
  // This runs even when every download failed; the swap then brings in the seeds and whatever
  // files are there.
  KidLists fresh = seeded_lists();
  (void)load_kid_lists(folder, fresh);
  state->replace_lists(std::move(fresh));
}

bool kid_saved_enabled(const App& app) {
  auto path = data_file_path(app, "kidfilter.json");
  if (!path) return false;
  std::optional<std::string> text = read_text_file(*path);
  if (!text) return false;
  return trim_space(*text) == "true";
}

std::shared_ptr<KidState> load_kid_state(const App& app) {
  KidLists lists = seeded_lists();
  std::optional<std::filesystem::path> folder;
  bool all_fresh = false;
  if (auto path = data_file_path(app, "kidfilter")) {
    folder = *path;
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    all_fresh = load_kid_lists(*folder, lists);
  }
  auto state = std::make_shared<KidState>(std::move(lists), kid_saved_enabled(app));
  auto sources = configured_sources(app);
  if (folder && !all_fresh && sources) {
    // The thread gets its own copies, and its shared pointer keeps the state alive after the
    // caller lets go.
    std::thread(fetch_kid_lists, *folder, state, *sources).detach();
  }
  return state;
}

}  // namespace qovi
