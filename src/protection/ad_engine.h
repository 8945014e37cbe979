#pragma once
// The filter engine of the run, built at start-up from the built-in rules and the cached lists,
// or loaded from the image cached beside them when they have not changed.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "filter/engine.h"

namespace qovi {

// The cached list bodies; none when a file is missing or unreadable.
struct ListTexts {
  std::optional<std::string> easylist;
  std::optional<std::string> easyprivacy;
};

// The cache file: a fixed-size key, then the engine's image as it is.
inline constexpr std::size_t kImageKeySize = 128;
inline constexpr std::string_view kImageFileName = "engine.img";

class AdEngine {
 public:
  // Built from the rules alone, or loaded from or written to the cache in folder when given.
  static std::shared_ptr<AdEngine> make(const ListTexts& lists,
                                        const std::optional<std::filesystem::path>& folder);

  const filter::Engine& engine() const { return *engine_; }
  // The cached image file that web processes map; empty when there is none.
  const std::filesystem::path& image_file() const { return image_file_; }
  // Whether the image came from the cache rather than a build.
  bool loaded_from_cache() const { return from_cache_; }

 private:
  std::shared_ptr<const std::byte> bytes_;  // the cache file mapped, kept for a loaded engine
  std::optional<filter::Engine> engine_;
  std::filesystem::path image_file_;
  bool from_cache_ = false;
};

// What the image was built from: the format version, the built-in rules and each list's size
// and hash, padded to kImageKeySize.
std::string image_key(const ListTexts& lists);

}  // namespace qovi
