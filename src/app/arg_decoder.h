#pragma once
// Decodes a command's arguments by key, in table order, before anything else runs.
#include <nlohmann/json.hpp>

#include "app/command_table.h"

namespace qovi {

// The decoded arguments, or the whole argument error the page receives:
// "invalid args `key` for command `name`: reason".
Result<Args> decode_args(const Command& command, const nlohmann::json& args);

}  // namespace qovi
