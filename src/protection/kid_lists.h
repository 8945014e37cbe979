#pragma once
// The three cached category lists in the data folder's `kidfilter` folder.
#include <array>
#include <chrono>
#include <filesystem>
#include <string_view>

#include "protection/kid_state.h"
#include "protection/text_lines.h"

namespace qovi {

struct KidListFile {
  std::string_view name;
  HostSet KidLists::*set;
};

inline constexpr std::array<KidListFile, 3> kKidListFiles = {{
    {"porn.txt", &KidLists::adult},
    {"violence.txt", &KidLists::violence},
    {"gambling.txt", &KidLists::gambling},
}};

inline constexpr std::chrono::seconds kKidListMaxAge{604800};

// Fresh: metadata readable, not dated in the future, at most seven days old.
bool kid_list_fresh(const std::filesystem::path& file, std::filesystem::file_time_type now);
// Adds the hosts of a list's text (hosts-file or one-domain-per-line form) to the set.
void parse_kid_list(std::string_view text, HostSet& set);
// Adds the three files' hosts; true only when all three are fresh and non-blank.
bool load_kid_lists(const std::filesystem::path& folder, KidLists& lists,
                    std::filesystem::file_time_type now);
bool load_kid_lists(const std::filesystem::path& folder, KidLists& lists);

}  // namespace qovi
