#pragma once
// The navigation check: built-in ad and tracker domains, then the user's block list.
#include <span>
#include <string_view>

#include "protection/user_blocklist.h"

namespace qovi {

// The 25 built-in domains, lower case, no leading dot.
std::span<const std::string_view> ad_host_table();
// The host or one of its parent domains is an entry; one trailing dot is ignored.
bool is_ad_host(std::string_view host, const UserBlocklist& blocklist);

}  // namespace qovi
