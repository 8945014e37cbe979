#pragma once
// Kids mode at start-up: the state from the seeds and the cached lists, and the thread that
// fetches the lists that are missing, blank or stale.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "protection/https_fetch.h"
#include "protection/kid_state.h"

namespace qovi {

class App;

struct KidListSources {
  // In the order of kKidListFiles.
  std::array<std::string, 3> urls;
  FetchOptions fetch;
};

// Fetches what is missing or stale, then swaps the three sets once, when every fetch has ended.
void fetch_kid_lists(const std::filesystem::path& folder, const std::shared_ptr<KidState>& state,
                     const KidListSources& sources);
// kidfilter.json's trimmed text is exactly "true".
bool kid_saved_enabled(const App& app);
std::shared_ptr<KidState> load_kid_state(const App& app);

}  // namespace qovi
