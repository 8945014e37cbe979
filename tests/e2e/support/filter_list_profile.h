#pragma once
// Runs the browser harness on a data folder of its own whose cached filter lists are written
// before the browser starts, so that the engine is built from them.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/file_io.h"
#include "support/browser_harness.h"

namespace qovi::e2e {

struct CachedLists {
  std::optional<std::string> easylist;  // none: no file
  std::optional<std::string> easyprivacy;
};

// The adblock folder of this program's own data folder, made; empty when there is none.
inline std::filesystem::path own_adblock_folder() {
  BrowserHarness::use_own_folders();
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (!data_home) return {};
  std::filesystem::path folder = std::filesystem::path(data_home) / "fr.qovi.browser" / "adblock";
  std::filesystem::create_directories(folder);
  return folder;
}

inline bool seed_cached_lists(const CachedLists& lists) {
  std::filesystem::path folder = own_adblock_folder();
  if (folder.empty()) return false;
  for (const auto& [text, name] : {std::pair{&lists.easylist, "easylist.txt"},
                                   std::pair{&lists.easyprivacy, "easyprivacy.txt"}}) {
    if (*text && !write_file_atomic(folder / name, **text)) return false;
  }
  return true;
}

inline int run_with_filter_list(int argc, char** argv, const std::string& easylist) {
  if (!seed_cached_lists({easylist, std::nullopt})) return 1;
  return BrowserHarness::main(argc, argv);
}

}  // namespace qovi::e2e
