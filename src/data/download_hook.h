#pragma once
// The download hook of a tab: where its downloads are saved, their progress and their record.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/webviews.h"

namespace qovi {

class App;

struct DownloadHookContext {
  std::string tab_label;     // content-{win}-{id}
  std::string chrome_label;  // chrome-{win}
  int64_t tab_id = 0;
  // False until the tab's first load start: a tab opened only for a download is closed.
  std::shared_ptr<std::atomic<bool>> page_started;
};

platform::DownloadHooks handle_download(App& app, DownloadHookContext context);

// Own pages' downloads (the favourites export): the Downloads folder under a free name, with no
// record and no event.
platform::DownloadRoute own_page_download_route(App& app);

}  // namespace qovi
