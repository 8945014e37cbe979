#pragma once
// The size limit the system credential store is held to, as the vault reports it.
#include <string_view>

#include "platform/result.h"

namespace qovi {

// A secret of more than 1,280 UTF-16 code units is refused with the store's limit text.
Status check_secret_size(std::string_view secret);

}  // namespace qovi
