#pragma once

#include <string_view>

namespace qovi::url {

// Host of an already serialised absolute URL (an href), without a full parse and without
// allocating: the text between the "//" after the scheme and the first of "/?#", minus any
// userinfo up to the last "@" and minus the ":port". IPv6 hosts keep their brackets.
// Returns an empty view when the URL has no host (opaque paths, "file:///", garbage).
// The input must already be serialised: no backslashes, tabs or uppercase schemes are handled.
std::string_view serialized_host(std::string_view href);

}  // namespace qovi::url
