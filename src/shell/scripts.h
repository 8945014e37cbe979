#pragma once
// Script texts the host runs in pages, compiled in from each module's scripts/ folder.
#include <string>
#include <string_view>

namespace qovi {

// The script with this file name; empty when there is none.
std::string_view embedded_script(std::string_view name);

// The initialisation script of every tab, holding the tab's gate secret (hex digits only).
std::string tab_context_script(std::string_view gate_secret);
// Evaluated after each finished load when QOVI_DEBUG is set.
std::string_view nav_timing_script();
// Unregisters service workers, empties Cache Storage, then reloads.
std::string_view cache_repair_script();

}  // namespace qovi
