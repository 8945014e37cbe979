#pragma once
// A file mapped read-only and whole, so that an engine image is read in place over the pages the
// system already caches. The file is only ever replaced by a rename, never written in place.
#include <cstddef>
#include <memory>

namespace qovi::filter {

struct MappedFile {
  std::shared_ptr<const std::byte> bytes;  // unmapped when the last holder lets go
  std::size_t size = 0;
};

// Empty when the file cannot be opened, is not a regular file with bytes in it, or cannot be
// mapped. `populate` reads all its pages in at once.
MappedFile map_read_only(const char* path, bool populate);

}  // namespace qovi::filter
