#include "data/scratch_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qovi {

Result<ScratchFolder> ScratchFolder::create(const std::filesystem::path& parent,
                                            const std::string& prefix) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return Error{std::string(std::strerror(errno))};
  return ScratchFolder(std::filesystem::path(buf.data()));
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace qovi
