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
  BrowserHarness::use_own_folders();
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (!data_home) return 1;
  std::filesystem::path folder = std::filesystem::path(data_home) / "fr.qovi.browser" / "adblock";
  std::filesystem::create_directories(folder);
  if (!write_file_atomic(folder / "easylist.txt", easylist)) return 1;
  return BrowserHarness::main(argc, argv);
}

}  // namespace qovi::e2e
