#pragma once
// Hands each page invocation to its command: decode, check the caller, run, reply once.
#include "app/command_table.h"
#include "platform/bridge.h"

namespace qovi {

// What the page receives when a command throws.
inline constexpr const char* kInternalErrorText = "erreur interne";

// False for a name that is not in the table (the bridge then answers "Command {name} not found").
bool dispatch_command(App& app, const CommandTable& table, platform::Invocation invocation);

}  // namespace qovi
