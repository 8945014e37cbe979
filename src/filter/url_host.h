#pragma once

#include <cstdint>
#include <string_view>

namespace qovi::filter {

// The host of a serialised URL, exactly as url::serialized_host reads it, and for the common
// case (http or https, no userinfo, no port, not IPv6, a lower-case host of at most 32 bytes)
// the bitmap of its dots, found in the same pass. Other URLs are left to url::serialized_host.
struct UrlHost {
  std::string_view host;
  std::uint64_t dots = 0;  // bit i: host[i] is a '.', when dots_known
  bool dots_known = false;
};
UrlHost read_host(std::string_view url);

}  // namespace qovi::filter
