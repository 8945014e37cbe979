/*
 * Brings ad blocking up at start: the saved switch and block list are registered, the cached lists
 * are read, and an engine is built from them and registered last. A needed download runs in the
 * background, and the engine does not wait for it, being made from the texts read beforehand.
 */
#include "protection/adblock_setup.h"

#include <memory>

#include "app/app.h"
#include "app/data_folder.h"
#include "app/file_io.h"
#include "protection/adblock_flag.h"
#include "protection/filter_list_fetch.h"
#include "protection/text_lines.h"
#include "protection/user_blocklist.h"

namespace qovi {
namespace {

std::optional<std::filesystem::path> adblock_folder(const App& app) {
  auto path = data_file_path(app, "adblock");
  if (!path) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(*path, ec);  // a failure shows as unreadable lists
  return *path;
}

}  // namespace

ListTexts read_cached_lists(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return {};
  return {read_text_file(*folder / "easylist.txt"), read_text_file(*folder / "easyprivacy.txt")};
}

bool lists_need_download(const ListTexts& lists) {
  return !lists.easylist || trim_space(*lists.easylist).empty();
}

void setup_adblock(App& app) {
  auto flag = std::make_shared<AdblockFlag>();
  flag->on.store(read_adblock_flag(app));
  auto blocklist = std::make_shared<UserBlocklist>(read_user_blocklist(app));
  app.state().manage("AdblockFlag", flag);
  app.state().manage("UserBlocklist", blocklist);

  std::optional<std::filesystem::path> folder = adblock_folder(app);
  ListTexts lists = read_cached_lists(folder);
  // A download fetches both lists, even when only EasyList was missing; without a folder there is
  // nowhere to write, so none starts.
  if (folder && lists_need_download(lists)) {
    const AppConfig& config = app.config();
    ListSources sources{config.easylist_url, config.easyprivacy_url, {}};
    sources.fetch.connect_timeout = config.filter_list_connect_timeout;
    sources.fetch.read_timeout = config.filter_list_read_timeout;
    if (!config.filter_list_ca_file.empty()) sources.fetch.ca_file = config.filter_list_ca_file;
    // Folder and sources are captured by value because the task can outlive this call.
    app.runtime().spawn_blocking([dir = *folder, sources] { fetch_adblock_lists(dir, sources); });
  }
  std::shared_ptr<AdEngine> engine = AdEngine::make(lists, folder);
  // The engine's image file is asked for here, before the pointer is moved into the app's state.
  app.webviews().set_request_filter({engine->image_file(), kImageKeySize, flag->on.load()});
  app.state().manage("AdEngine", std::move(engine));
}

}  // namespace qovi
