#pragma once
// The vault page's eight commands: status, lock, unlock and the saved logins.
namespace qovi {

class CommandTable;

void register_vault_commands(CommandTable& table);

}  // namespace qovi
