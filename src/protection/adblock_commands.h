#pragma once
// The switch's two commands, and what the tab hooks ask of ad blocking.
#include "shell/hook_services.h"

namespace qovi {

class App;
class CommandTable;

void register_adblock_commands(CommandTable& table);
// Fills adblock_on, is_ad_host and cosmetic_filter_script from the registered state.
void add_adblock_services(App& app, HookServices& services);

}  // namespace qovi
