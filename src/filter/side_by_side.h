#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace qovi::filter {

// How many parts a job of `size` units is worth cutting into: one per `min_part` units, at most
// four (the build shares the machine with the pages it filters), never more than the cores.
inline std::size_t part_count(std::size_t size, std::size_t min_part) {
  std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(size / min_part, 1, std::min<std::size_t>(cores, 4));
}

// Runs work(i) for every i below count: part 0 on this thread, the others on threads of their
// own, all joined before it returns. Without a thread to be had, this one does the rest.
template <class Work>
void side_by_side(std::size_t count, const Work& work) {
  std::size_t started = 1;
  {
    std::vector<std::jthread> workers;
    try {
      for (; started < count; ++started) workers.emplace_back([&work, started] { work(started); });
    } catch (const std::system_error&) {
    }
    if (count > 0) work(0);
  }
  for (std::size_t i = started; i < count; ++i) work(i);
}

}  // namespace qovi::filter
