#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace qovi::filter {

// Asks the kernel for the pages of a buffer about to be filled in one call: a page faulted in
// on first touch costs about twice as much. Only a hint: a kernel without it leaves the pages
// to be faulted in as they are written.
inline void prefault(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  auto at = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t skip = (page - at % page) % page;  // to the first whole page
  if (bytes <= skip) return;
  std::size_t whole = (bytes - skip) & ~(page - 1);
  if (whole != 0) ::madvise(static_cast<std::byte*>(data) + skip, whole, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

// reserve, with the new room's pages asked for at once.
template <class Vector>
void reserve_prefaulted(Vector& v, std::size_t n) {
  v.reserve(n);
  prefault(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(v[0]));
}

}  // namespace qovi::filter
