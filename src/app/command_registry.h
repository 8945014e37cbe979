#pragma once
#include "app/command_table.h"

namespace qovi {

// Every module's commands, in one table.
CommandTable build_command_table();

}  // namespace qovi
