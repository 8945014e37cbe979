/*
 * Maps a regular file read-only and ties the mapping to a shared pointer, with any failure giving
 * an empty result.
 */
#include "filter/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qovi::filter {

MappedFile map_read_only(const char* path, bool populate) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  std::size_t size = 0;
  void* bytes = MAP_FAILED;
  // mmap refuses a length of zero, so an empty file stops here.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size = static_cast<std::size_t>(st.st_size);
    bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
  }
  ::close(fd);
  if (bytes == MAP_FAILED) return {};
  // The deleter carries the size because munmap needs it.
  return {{static_cast<const std::byte*>(bytes),
           [size](const std::byte* b) { ::munmap(const_cast<std::byte*>(b), size); }},
          size};
}

}  // namespace qovi::filter
