#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qovi::url {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: "+" is a space, "%XX" a byte, text is UTF-8
// (ill-formed bytes become U+FFFD). Empty sequences between "&" are skipped.
QueryPairs form_urlencoded_parse(std::string_view input);
std::string form_urlencoded_serialize(const QueryPairs& pairs);

// The value of the last pair with that name, for callers where the last one wins.
std::optional<std::string> last_value(const QueryPairs& pairs, std::string_view name);

}  // namespace qovi::url
