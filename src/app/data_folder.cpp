/*
 * Finds the data folder, creates it when needed and builds file paths inside it. Both path
 * functions go through data_folder, so merely asking for a path creates the folder and sets its
 * mode again.
 */
#include "app/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "app/app.h"

namespace qovi {

Result<std::filesystem::path> data_folder(const platform::Os& os) {
  std::optional<std::filesystem::path> dir = os.app_data_dir();
  if (!dir || dir->empty()) return error("unknown path");
  std::error_code ec;
  // A folder that already exists is not an error here; the mode is set below for old and new
  // folders alike.
  std::filesystem::create_directories(*dir, ec);
  if (ec) return error(ec.message());
  // The folder holds the vault index and history: keep it to the user alone.
  if (::chmod(dir->c_str(), 0700) != 0) return error(std::strerror(errno));
  return *dir;
}

Result<std::filesystem::path> data_file_path(const platform::Os& os, std::string_view name) {
  auto dir = data_folder(os);
  if (!dir) return Error{dir.error()};
  // The name must be relative: joining an absolute path would replace the folder.
  return *dir / std::filesystem::path(name);
}

Result<std::filesystem::path> data_file_path(const App& app, std::string_view name) {
  return data_file_path(app.os(), name);
}

}  // namespace qovi
