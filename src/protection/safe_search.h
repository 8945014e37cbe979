#pragma once
// Kids mode's steering of searches: the engines' strict-filter parameters, the video site's
// restricted mode and the swap of one engine's ordinary search host for its safe one.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "url/url.h"

namespace qovi {

using SafeSearchParam = std::pair<std::string, std::string>;

inline constexpr std::string_view kVideoSiteDomain = "youtube.com";
inline constexpr std::string_view kBraveSearchHost = "search.brave.com";
inline constexpr std::string_view kBraveSafeHost = "safesearch.brave.com";

// The engine's parameter and value for a results address, or none.
std::optional<SafeSearchParam> safe_search_param(const url::Url& url);
std::optional<SafeSearchParam> safe_search_param(std::string_view url);
// The same address with the pair appended last and any other pair of that name dropped; none
// when the pair is already there or the address cannot be rebuilt.
std::optional<std::string> with_safe_search(const url::Url& url, const SafeSearchParam& param);

// What a load start does while kids mode is on.
struct KidStartAction {
  enum class Kind { restricted_mode, replace };
  Kind kind;
  std::string url;  // the replacement address
};
std::optional<KidStartAction> kid_start_action(std::string_view address);

}  // namespace qovi
