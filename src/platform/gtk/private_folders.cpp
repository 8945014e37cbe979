/*
 * Creates a folder with its missing parents, then resets the mode of the deepest ones.
 */
#include "platform/gtk/private_folders.h"

#include <sys/stat.h>

#include <vector>

namespace qovi::platform::gtk {

void create_private_folders(const std::filesystem::path& path, int own) {
  std::vector<std::filesystem::path> levels;
  // /a/b/c is collected as /a/b/c, /a/b, /a; mkdir needs the reverse, and own = 2 resets c and b.
  for (std::filesystem::path p = path; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    levels.push_back(p);
  }
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    (void)::mkdir(it->c_str(), 0700);  // an existing folder keeps its mode
  }
  for (int i = 0; i < own && i < static_cast<int>(levels.size()); ++i) {
    (void)::chmod(levels[static_cast<size_t>(i)].c_str(), 0700);
  }
}

}  // namespace qovi::platform::gtk
