#pragma once
// The filter-list download: both lists fetched once, each written whole when it came back
// non-blank; every failure is silent and keeps the old file.
#include <cstddef>
#include <filesystem>
#include <string>

#include "protection/https_fetch.h"

namespace qovi {

struct ListSources {
  std::string easylist_url;  // an empty address is skipped
  std::string easyprivacy_url;
  FetchOptions fetch;  // its size cap is kListBodyCap whatever it says
};

inline constexpr std::size_t kListBodyCap = std::size_t{10} * 1024 * 1024;

// Body of the list thread; folder is the adblock folder.
void fetch_adblock_lists(const std::filesystem::path& folder, const ListSources& sources);

}  // namespace qovi
