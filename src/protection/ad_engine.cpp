/*
 * Provides the filter engine, from a cached image when its key still matches the lists and
 * built-in rules, else by a fresh build. AdEngine::make computes the key, compares it with the
 * head of the mapped file and loads the image behind it; a failure at any step leads to the build,
 * whose image is then written back under the same key.
 */
#include "protection/ad_engine.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "app/file_io.h"
#include "filter/filter_set.h"
#include "filter/image_format.h"
#include "filter/mapped_file.h"

namespace qovi {
namespace {

// Eight bytes a step, so that keying a few megabytes of lists costs well under a millisecond.
// Spots any change to a list; it is no defence against a chosen collision, which needs write
// access to the data folder anyway.
std::uint64_t content_hash(std::string_view text, std::uint64_t h = 0x9e3779b97f4a7c15ull) {
  // Takes whole words first, then the tail byte by byte: 11 bytes make one word step and three
  // byte steps. memcpy reads words at any alignment, in the machine's own byte order.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    h = (h ^ word) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  for (; i < text.size(); ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001b3ull;
  return h ^ text.size();
}

// A missing list gives " -" and an empty one " 0:" with its hash, so the two never share a key.
std::string list_part(const std::optional<std::string>& text) {
  if (!text) return " -";
  char part[48];
  std::snprintf(part, sizeof part, " %zu:%016llx", text->size(),
                static_cast<unsigned long long>(content_hash(*text)));
  return part;
}

filter::Engine build_engine(const ListTexts& lists) {
  filter::FilterSet set;
  set.add_lines(filter::builtin_ad_rules());
  std::vector<std::string_view> texts;
  for (const auto* list : {&lists.easylist, &lists.easyprivacy}) {
    if (*list) texts.emplace_back(**list);
  }
  set.add_texts(texts);
  return filter::Engine::build(set);
}

}  // namespace

// Each rule's hash seeds the next, so order counts, and the newline keeps "ab", "c" apart from
// "a", "bc".
std::string image_key(const ListTexts& lists) {
  std::uint64_t rules = 0;
  for (std::string_view rule : filter::builtin_ad_rules())
    rules = content_hash(std::string(rule) + '\n', rules);
  char head[64];
  std::snprintf(head, sizeof head, "qovi-filter-image %u %016llx", filter::image::kVersion,
                static_cast<unsigned long long>(rules));
  std::string key = head + list_part(lists.easylist) + list_part(lists.easyprivacy);
  // Only pads: the head takes at most 45 characters and each list part 38, 121 in all against 127.
  key.resize(kImageKeySize - 1, ' ');
  key += '\n';
  return key;
}

std::shared_ptr<AdEngine> AdEngine::make(const ListTexts& lists,
                                         const std::optional<std::filesystem::path>& folder) {
  auto made = std::make_shared<AdEngine>();
  if (!folder) {
    made->engine_ = build_engine(lists);
    return made;
  }
  std::filesystem::path file = *folder / kImageFileName;
  std::string key = image_key(lists);
  // The size is tested before the key is read, so a truncated file is never read past its end.
  if (auto [bytes, size] = filter::map_read_only(file.c_str(), true);
      bytes && size >= kImageKeySize &&
      std::string_view(reinterpret_cast<const char*>(bytes.get()), kImageKeySize) == key) {
    auto image = std::span(bytes.get(), size).subspan(kImageKeySize);
    if (filter::EngineLoad load = filter::Engine::load(image); load.engine) {
      // The loaded engine reads the mapping in place, so both must move into the same object.
      made->bytes_ = std::move(bytes);
      made->engine_ = std::move(load.engine);
      made->image_file_ = file;
      made->from_cache_ = true;
      return made;
    }
  }
  made->engine_ = build_engine(lists);
  auto image = made->engine_->image();
  std::string text = key;
  text.append(reinterpret_cast<const char*>(image.data()), image.size());
  // Without a cached image the web processes get none and filter nothing.
  if (write_file_atomic(file, text)) made->image_file_ = file;
  return made;
}

}  // namespace qovi
