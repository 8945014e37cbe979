#pragma once
// The page scripts of kids mode, evaluated in tabs.
#include <string>
#include <string_view>

namespace qovi {

std::string youtube_restricted_script();
// location.replace with the address as a JSON string.
std::string location_replace_script(std::string_view url);
// The keeper called with its parameter and value, each already a JSON string.
std::string safe_search_keeper_script(const std::string& param_json, const std::string& value_json);
std::string kid_text_filter_script();

}  // namespace qovi
