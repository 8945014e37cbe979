#pragma once
// The popups' page commands: openings, data getters, resizers, hides and the two menu actions.
namespace qovi {

class CommandTable;

void register_popup_commands(CommandTable& table);

}  // namespace qovi
