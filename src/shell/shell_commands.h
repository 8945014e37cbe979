#pragma once

namespace qovi {

class CommandTable;

// open_window, my_win and the tab_* commands.
void register_shell_commands(CommandTable& table);

}  // namespace qovi
