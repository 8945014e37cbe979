/*
 * Keeps the first-run marker as a file in the data folder, whose presence is what counts, not its
 * contents.
 */
#include "app/onboarding.h"

#include <system_error>

#include "app/data_folder.h"
#include "app/file_io.h"

namespace qovi {

Result<std::filesystem::path> onboarded_path(const App& app) {
  return data_file_path(app, "onboarded");
}

void mark_onboarded(const App& app) {
  auto path = onboarded_path(app);
  if (path) (void)write_file_atomic(*path, "1");
}

bool needs_onboarding(const App& app) {
  auto path = onboarded_path(app);
  // Without a path the marker could not be written either, so the welcome would return at each
  // start.
  if (!path) return false;
  std::error_code ec;
  (void)std::filesystem::status(*path, ec);
  return ec || !std::filesystem::exists(*path);
}

}  // namespace qovi
