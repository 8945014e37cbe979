#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace qovi::filter {

// Where parsed rules keep their pattern text: blocks that never move, so a rule's view stays
// good while the pool lives, and one allocation for many patterns instead of one each.
class TextPool {
 public:
  // Makes room for `bytes` more without another block; a parse thread then allocates nothing
  // of its own (its malloc arena would keep the memory resident once freed).
  void reserve(std::size_t bytes) {
    if (bytes > left_) add_block(bytes);
  }
  // n bytes to fill, good until the pool goes.
  char* take(std::size_t n) {
    if (n > left_) add_block(std::max(n, kBlock));
    char* at = next_;
    next_ += n;
    left_ -= n;
    return at;
  }

 private:
  static constexpr std::size_t kBlock = 4096;
  void add_block(std::size_t n) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(n));
    next_ = blocks_.back().get();
    left_ = n;
  }
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace qovi::filter
