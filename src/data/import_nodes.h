#pragma once
// The favourites nodes and sources the bookmark import hands to the welcome page.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qovi {

// Leading Unicode white space is ignored; the scheme is compared without regard to case.
bool is_http_url(std::string_view url);
// The host part of an address without its leading "www." runs: the fallback title of a link.
std::string url_host_title(std::string_view url);
nlohmann::json make_link_node(const std::string& url, std::string_view title);
nlohmann::json make_folder_node(const std::string& name, nlohmann::json children);
uint64_t count_links(const nlohmann::json& node);
nlohmann::json make_source(const std::string& id, const std::string& browser,
                           const std::string& profile, nlohmann::json bar, nlohmann::json others);
nlohmann::json make_error_source(const std::string& id, const std::string& browser,
                                 const std::string& profile, const std::string& message);
// Appends a folder of the given name to `others` when the children are not empty.
void append_root_folder(nlohmann::json& others, const char* name, nlohmann::json children);

}  // namespace qovi
