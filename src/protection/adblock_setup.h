#pragma once
// Ad blocking's start-up: the switch, the block list and the engine, registered in that order,
// and the list download when the cached EasyList is missing or blank.
#include <filesystem>
#include <optional>

#include "protection/ad_engine.h"

namespace qovi {

class App;

// The adblock folder's lists; none read when the folder is none.
ListTexts read_cached_lists(const std::optional<std::filesystem::path>& folder);
// A missing or blank EasyList asks for a download; EasyPrivacy plays no part.
bool lists_need_download(const ListTexts& lists);

void setup_adblock(App& app);

}  // namespace qovi
