// Engine::build and Engine::load: every offset of an image is checked once here, so that the
// matcher can read it without bounds checks even when another process handed it over.

#include <re2/re2.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>

#include "filter/engine.h"
#include "filter/image_writer.h"
#include "filter/regex_options.h"
#include "filter/site.h"

namespace qovi::filter {

namespace {

// The sum is taken in 64 bits because offset and count are 32-bit and could wrap. A range may end
// exactly at size: offset 100 with 3 elements of 8 bytes ends at 124 and fits in 124 bytes. An
// empty range still needs its offset within size.
bool range_fits(const image::Range& r, std::size_t element, std::size_t size) {
  std::uint64_t end = std::uint64_t{r.offset} + std::uint64_t{r.count} * element;
  return end <= size;
}

// filter_bit masks with words * 64 - 1 in 32 bits, so the count must be a power of two. At the cap
// of 2^25 words that product is 2^31; at 2^26 it would wrap to 0. A count of 0 passes, though
// filter_holds needs at least one word.
bool filter_fits(const image::Range& f, std::size_t size) {
  return range_fits(f, sizeof(std::uint64_t), size) &&
         (f.count == 0 || std::has_single_bit(f.count)) && f.count <= (1u << 25);
}

// Returns an empty string when the table holds up, else the reason. The ranges are checked first
// because the loops below read tags and slots through read_at, which checks nothing. id_count is
// the number of rule records a slot may point into.
std::string check_table(std::span<const std::byte> bytes, const image::KeyTable& t,
                        std::uint32_t id_count) {
  const image::Range& r = t.slots;
  if (!range_fits(r, sizeof(image::Slot), bytes.size()) || !range_fits(t.tags, 1, bytes.size()) ||
      t.tags.count != r.count) {
    return "table out of bounds";
  }
  // With no homes, key_home would mask with 0xffffffff, so such a table may hold no slots.
  // build_slots returns one when it has no keys.
  if (t.homes == 0) return r.count == 0 ? std::string{} : "table without homes";
  if (!std::has_single_bit(t.homes)) return "table size not a power of two";
  // A probe reads whole groups of tags from a home on, and stops in a group with an empty one.
  if (r.count < std::uint64_t{t.homes} + image::kProbeGroup) return "table out of bounds";
  // The count check above keeps this subtraction from going below zero. With 8 homes and 24 slots,
  // tags 8 to 23 must be 0, so a probe from any home meets an empty tag before the table ends.
  for (std::uint32_t i = r.count - image::kProbeGroup; i < r.count; ++i) {
    if (image::read_at<std::uint8_t>(bytes, t.tags.offset + i) != 0) return "table without an end";
  }
  for (std::uint32_t i = 0; i < r.count; ++i) {
    auto s = image::read_at<image::Slot>(bytes, r.offset + i * sizeof(image::Slot));
    // Some lookups stop at the first empty slot rather than the first empty tag.
    if (s.empty() != (image::read_at<std::uint8_t>(bytes, t.tags.offset + i) == 0)) {
      return "table entry without its tag";
    }
    if (s.empty()) continue;
    // A solo slot's ends hold types, flags and hash bits instead of run ends, so the order and
    // bounds checks below do not apply to it.
    if (s.solo()) {
      if ((s.ends[1] & ~image::kSoloFlags) != 0) return "table entry with unknown flags";
      continue;
    }
    // Each index's run starts where the one before ended, so the runs must be in order.
    if (!std::is_sorted(std::begin(s.ends), std::end(s.ends))) return "table entry out of order";
    // first() strips the pair marks before the sum: begin 0x80000005 with a last end of 3 covers
    // rules 5 to 7 and needs an id_count of at least 8. A slot that only carries a mark has ends
    // of 0.
    if (std::uint64_t{s.first()} + s.ends[image::kIndexCount - 1] > id_count) {
      return "table entry out of bounds";
    }
  }
  return {};
}

std::string check_rule(const image::Header& h, const image::Rule& r) {
  if (std::uint64_t{r.pattern_offset} + r.pattern_length > h.strings.count) {
    return "pattern out of bounds";
  }
  if (std::uint64_t{r.domains_begin} + r.include_count + r.exclude_count > h.domains.count) {
    return "domains out of bounds";
  }
  bool regex = (r.flags & image::kRegex) != 0;
  // A regex rule needs an index within the list, and every other rule must hold exactly kNoRegex.
  // compile_rules relies on this when it indexes regexes_ straight after.
  if (regex ? r.regex >= h.regexes.count : r.regex != image::kNoRegex) return "regex out of bounds";
  return {};
}

}  // namespace

struct ImageReader {
  static std::string check_layout(std::span<const std::byte> bytes, const image::Header& h) {
    // Magic and version come first, since the remaining fields only have their meaning in this
    // layout.
    if (h.magic != image::kMagic) return "not a filter image";
    if (h.version != image::kVersion) return "filter image of another version";
    if (h.image_size != bytes.size()) return "filter image truncated";
    if (!range_fits(h.strings, 1, bytes.size()) ||
        !range_fits(h.rules, sizeof(image::Rule), bytes.size()) ||
        !range_fits(h.domains, sizeof(std::uint64_t), bytes.size()) ||
        !range_fits(h.regexes, sizeof(image::Range), bytes.size())) {
      return "section out of bounds";
    }
    if (h.typed_copies > h.rules.count) return "rule list out of bounds";
    // Gates run parallel to the rules, so equal counts let one checked rule index serve both.
    if (h.gates.count != h.rules.count ||
        !range_fits(h.gates, sizeof(std::uint64_t), bytes.size())) {
      return "rule gates out of bounds";
    }
    if (!filter_fits(h.domain_filter, bytes.size())) return "key filter out of bounds";
    for (const auto* table : {&h.hosts, &h.tokens}) {
      if (auto e = check_table(bytes, *table, h.rules.count); !e.empty()) return e;
      if (!filter_fits(table->filter, bytes.size())) return "key filter out of bounds";
    }
    for (const auto& index : h.indexes) {
      if (std::uint64_t{index.untokened_begin} + index.untokened_count > h.rules.count) {
        return "rule list out of bounds";
      }
      // Each typed list is one stretch, domainless rules first and those with domains after, so a
      // single sum bounds both parts.
      for (const auto& t : index.typed) {
        if (std::uint64_t{t.begin} + t.domainless + t.with_domains > h.rules.count) {
          return "rule list out of bounds";
        }
      }
    }
    return {};
  }

  // Each expression is compiled once, with the case rule of the first rule that uses it.
  static std::string compile_rules(Engine& e) {
    const auto& h = e.header_;
    // Keeps the expressions Engine::build handed over and fills the rest with null, which marks
    // them as still to compile.
    e.regexes_.resize(h.regexes.count);
    for (std::uint32_t i = 0; i < h.rules.count; ++i) {
      auto r = image::read_at<image::Rule>(e.image_, h.rules.offset + i * sizeof(image::Rule));
      if (auto err = check_rule(h, r); !err.empty()) return err;
      // A rule filed in two indexes has two records with the same regex index; the second finds
      // the expression already there.
      if ((r.flags & image::kRegex) == 0 || e.regexes_[r.regex]) continue;
      auto source =
          image::read_at<image::Range>(e.image_, h.regexes.offset + r.regex * sizeof(image::Range));
      // The source's offset counts from the start of the string pool, not of the image. The pool
      // itself was bounded by check_layout, which must therefore run before this.
      if (std::uint64_t{source.offset} + source.count > h.strings.count) {
        return "regex out of bounds";
      }
      std::string_view text(
          reinterpret_cast<const char*>(e.image_.data()) + h.strings.offset + source.offset,
          source.count);
      auto re = std::make_unique<RE2>(text, regex_options((r.flags & image::kMatchCase) != 0));
      // RE2 reports a bad expression through ok() instead of throwing, and one such rule makes the
      // whole load fail.
      if (!re->ok()) return "regex rule does not compile";
      e.regexes_[r.regex] = std::move(re);
    }
    return {};
  }

  // compiled: the expressions already compiled, in the image's order (Engine::build).
  static EngineLoad load(std::vector<std::byte> owned, std::span<const std::byte> bytes,
                         std::vector<std::shared_ptr<const RE2>> compiled = {}) {
    Engine e;
    e.regexes_ = std::move(compiled);
    e.owned_ = std::move(owned);
    // With owned bytes the engine views its own buffer; otherwise it views the caller's, without a
    // copy. The order matters: owned_ must be filled before the span is taken from it.
    e.image_ = e.owned_.empty() ? bytes : std::span<const std::byte>(e.owned_);
    if (e.image_.size() < sizeof(image::Header)) return {std::nullopt, "filter image truncated"};
    e.header_ = image::read_at<image::Header>(e.image_, 0);
    e.psl_ = builtin_suffix_list();
    if (auto err = check_layout(e.image_, e.header_); !err.empty()) return {std::nullopt, err};
    if (auto err = compile_rules(e); !err.empty()) return {std::nullopt, err};
    return {std::move(e), {}};
  }
};

Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;
Engine::~Engine() = default;

Engine Engine::build(const FilterSet& set) {
  std::vector<const NetworkRule*> regex_rules;
  // write_image leaves some rules out, so the expressions are gathered from regex_rules, whose
  // order is that of the image's regex indexes: compiled[i] belongs to index i.
  std::vector<std::byte> bytes = write_image(set.rules(), &regex_rules);
  std::vector<std::shared_ptr<const RE2>> compiled;
  compiled.reserve(regex_rules.size());
  for (const NetworkRule* r : regex_rules) compiled.push_back(set.compiled(*r));
  EngineLoad loaded = ImageReader::load(std::move(bytes), {}, std::move(compiled));
  if (loaded.engine) return std::move(*loaded.engine);
  // Unreachable for parsed rules; an engine that blocks nothing is the safe answer anyway.
  return std::move(*ImageReader::load(write_image({}), {}).engine);
}

// The engine keeps a view of these bytes, so the caller must keep them mapped and unchanged for as
// long as the engine is in use.
EngineLoad Engine::load(std::span<const std::byte> image) {
  return ImageReader::load({}, image);
}

}  // namespace qovi::filter
