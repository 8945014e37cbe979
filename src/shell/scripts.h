#pragma once
// Script texts the host runs in pages, compiled in from shell/scripts/.
#include <string_view>

namespace qovi {

// The initialisation script of every tab.
std::string_view tab_context_script();
// Evaluated after each finished load when QOVI_DEBUG is set.
std::string_view nav_timing_script();
// Unregisters service workers, empties Cache Storage, then reloads.
std::string_view cache_repair_script();

}  // namespace qovi
