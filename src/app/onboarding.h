#pragma once
// The marker file that ends the first-run welcome.
#include <filesystem>

#include "platform/result.h"

namespace qovi {

class App;

Result<std::filesystem::path> onboarded_path(const App& app);
// Writes "1"; a failure only means the welcome shows again at the next start.
void mark_onboarded(const App& app);
// Whether this start is a first run: the path is known and the marker cannot be queried.
bool needs_onboarding(const App& app);

}  // namespace qovi
