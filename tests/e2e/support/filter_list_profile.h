#pragma once
// Runs the browser harness on a data folder of its own whose cached EasyList is the given text,
// written before the browser starts, so that the engine is built from it.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/file_io.h"
#include "support/browser_harness.h"

namespace qovi::e2e {

inline int run_with_filter_list(int argc, char** argv, const std::string& easylist) {
  std::string base = (std::filesystem::temp_directory_path() / "qovi-filter-e2e.XXXXXX").string();
  if (!::mkdtemp(base.data())) return 1;
  std::filesystem::path folder = std::filesystem::path(base) / "fr.qovi.browser" / "adblock";
  std::filesystem::create_directories(folder);
  if (!write_file_atomic(folder / "easylist.txt", easylist)) return 1;
  ::setenv("XDG_DATA_HOME", base.c_str(), 1);
  int status = BrowserHarness::main(argc, argv);
  std::filesystem::remove_all(base);
  return status;
}

}  // namespace qovi::e2e
