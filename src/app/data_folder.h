#pragma once
// The data folder and the path rule every module uses for its files.
#include <filesystem>
#include <string_view>

#include "platform/os.h"
#include "platform/result.h"

namespace qovi {

class App;

// The data folder, created with its parents (mode 0700) on first need.
Result<std::filesystem::path> data_folder(const platform::Os& os);
// A file or folder name in the data folder; "unknown path" when the folder cannot be told.
Result<std::filesystem::path> data_file_path(const platform::Os& os, std::string_view name);
Result<std::filesystem::path> data_file_path(const App& app, std::string_view name);

}  // namespace qovi
