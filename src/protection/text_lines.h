#pragma once
// Line splitting and trimming shared by the block list and the filter lists.
#include <string>
#include <string_view>
#include <vector>

namespace qovi {

// Without surrounding ASCII white space.
std::string_view trim_space(std::string_view text);
// ASCII letters lowered, other bytes kept.
std::string ascii_lower(std::string_view text);
// Split at LF, a CR just before each LF removed; a final line without LF counts.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace qovi
