#pragma once
// favorites.json: the favourites tree as the pages wrote it. The host keeps it as text and never
// parses it.
#include <filesystem>

#include "platform/result.h"

namespace qovi {

class App;
class CommandTable;

Result<std::filesystem::path> favorites_path(const App& app);
void register_favorites_commands(CommandTable& table);

}  // namespace qovi
