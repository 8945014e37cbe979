#pragma once
// The Chromium family's profiles: a JSON file "Bookmarks" per profile, names in "Local State".
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qovi {

struct ChromiumProfile {
  std::string name;  // the profile folder's name; empty for the browser folder itself
  std::filesystem::path folder;
};

// Converted nodes stop at this depth below a root.
inline constexpr int kChromiumMaxDepth = 64;

nlohmann::json chromium_children_to_favs(const nlohmann::json& node, int depth);
// Null when the node gives nothing.
nlohmann::json chromium_node_to_fav(const nlohmann::json& node, int depth);
// Default first, then the others by their names' bytes.
std::vector<ChromiumProfile> chromium_profiles(const std::filesystem::path& browser_folder);
// One source per profile, in order; none when the folder is no directory.
std::vector<nlohmann::json> read_chromium_browser(const std::filesystem::path& folder,
                                                  const std::string& label);

}  // namespace qovi
