#pragma once
// Folders that hold what the user browsed, readable by nobody else.
#include <filesystem>

namespace qovi::platform::gtk {

// Creates the missing folders of path with mode 0700, as the XDG rules ask for folders made on
// the way, and sets 0700 on the last `own` components (ours, whatever made them). Best effort:
// the engine reports its own failures when it cannot write there.
void create_private_folders(const std::filesystem::path& path, int own);

}  // namespace qovi::platform::gtk
