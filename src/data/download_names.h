#pragma once
// Names of downloaded files: from the address, made safe, and free in their folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qovi {

inline constexpr std::string_view kDefaultDownloadName = "telechargement";

// What follows the last "/" of the address before its query and fragment, as it stands (no
// decoding); "telechargement" when that is empty.
std::string file_name_from_url(std::string_view url);

// A name that stays in its folder: "/" and NUL removed, "", "." and ".." replaced by
// "telechargement", one over the file system's limit shortened keeping its extension.
std::string safe_file_name(std::string_view name);

// folder/name, or the first free "stem (n).ext" there. A path is taken when anything exists
// there or when it is one of `taken` (downloads still being written).
std::filesystem::path unique_download_path(const std::filesystem::path& folder,
                                           const std::string& name,
                                           const std::vector<std::filesystem::path>& taken = {});

}  // namespace qovi
