#include "filter/image_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "filter/hashing.h"
#include "filter/image_format.h"
#include "filter/tokens.h"

namespace qovi::filter {

namespace {

using image::IndexId;

struct Keyed {
  std::uint32_t key;
  std::uint32_t rule;
};

struct IndexDraft {
  std::vector<Keyed> by_host;
  std::vector<Keyed> by_token;
  std::vector<std::uint32_t> untokened;
};

class ByteWriter {
 public:
  template <class T>
  std::uint32_t append(const T& value) {
    auto at = static_cast<std::uint32_t>(bytes_.size());
    const auto* p = reinterpret_cast<const std::byte*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof(T));
    return at;
  }
  std::uint32_t append_text(std::string_view s) {
    auto at = static_cast<std::uint32_t>(bytes_.size());
    const auto* p = reinterpret_cast<const std::byte*>(s.data());
    bytes_.insert(bytes_.end(), p, p + s.size());
    return at;
  }
  template <class T>
  void put(std::uint32_t at, const T& value) {
    std::memcpy(bytes_.data() + at, &value, sizeof(T));
  }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  void reserve(std::size_t n) { bytes_.reserve(n); }
  std::vector<std::byte> take() { return std::move(bytes_); }

 private:
  std::vector<std::byte> bytes_;
};

// Decided by the host hash alone, which is case-blind: a match-case rule takes the pattern test.
// host: the rule's host_key.
bool is_plain_host(const NetworkRule& r, std::string_view host) {
  return !host.empty() && !r.match_case && !r.start_anchor && !r.end_anchor &&
         r.pattern.size() == host.size() + 1 && r.pattern.back() == '^';
}

std::uint16_t rule_flags(const NetworkRule& r, bool plain_host) {
  unsigned f = 0;
  if (r.exception) f |= image::kException;
  if (r.important) f |= image::kImportant;
  if (r.match_case) f |= image::kMatchCase;
  if (r.party == Party::third) f |= image::kThirdParty;
  if (r.party == Party::first) f |= image::kFirstParty;
  if (r.host_anchor) f |= image::kHostAnchor;
  if (r.start_anchor) f |= image::kStartAnchor;
  if (r.end_anchor) f |= image::kEndAnchor;
  if (r.regex) f |= image::kRegex;
  if (r.page_document) f |= image::kPageDocument;
  if (r.page_genericblock) f |= image::kPageGenericblock;
  if (plain_host) f |= image::kPlainHost;
  return static_cast<std::uint16_t>(f);
}

bool fits_format(const NetworkRule& r) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint16_t>::max();
  return r.include_domains.size() <= kMax && r.exclude_domains.size() <= kMax;
}

// How many rules could be filed under each token; the rarest one is picked per rule, so that
// the buckets stay short.
std::unordered_map<std::uint32_t, std::uint32_t> token_counts(
    const std::vector<const NetworkRule*>& rules) {
  std::unordered_map<std::uint32_t, std::uint32_t> counts;
  counts.reserve(rules.size());
  for (const NetworkRule* r : rules) {
    if (!host_key(*r).empty()) continue;
    for (std::string_view t : pattern_tokens(*r)) ++counts[token_hash(t)];
  }
  return counts;
}

std::optional<std::uint32_t> best_token(
    const NetworkRule& r, const std::unordered_map<std::uint32_t, std::uint32_t>& counts) {
  std::optional<std::uint32_t> best;
  std::uint64_t best_score = std::numeric_limits<std::uint64_t>::max();
  for (std::string_view t : pattern_tokens(r)) {
    std::uint32_t h = token_hash(t);
    std::uint64_t score = counts.at(h);
    if (is_common_url_token(t)) score += 1u << 20;
    if (t.size() < 3) score += 1u << 16;
    if (score < best_score) {
      best_score = score;
      best = h;
    }
  }
  return best;
}

void file_rule(const NetworkRule& r, std::string_view host, std::uint32_t id,
               const std::unordered_map<std::uint32_t, std::uint32_t>& counts, IndexDraft& d) {
  if (!host.empty()) {
    d.by_host.push_back({static_cast<std::uint32_t>(domain_hash(host)), id});
  } else if (auto token = best_token(r, counts)) {
    d.by_token.push_back({*token, id});
  } else {
    d.untokened.push_back(id);
  }
}

// Writes the rule ids of each key together, index by index, and returns the slots that point at
// them. table: which of the drafts' lists goes into this table. A key's rules past kMaxKeyRules
// join their index's untokened rules, which every check tries: the same decisions, only slower.
std::vector<image::Slot> build_slots(IndexDraft (&drafts)[image::kIndexCount],
                                     std::vector<Keyed> IndexDraft::*table,
                                     std::vector<std::uint32_t>& ids) {
  struct Entry {
    std::uint32_t key;
    std::uint32_t index;
    std::uint32_t rule;
  };
  std::vector<Entry> entries;
  for (std::uint32_t i = 0; i < image::kIndexCount; ++i) {
    const std::vector<Keyed>& keyed = drafts[i].*table;
    std::transform(keyed.begin(), keyed.end(), std::back_inserter(entries), [i](const Keyed& k) {
      return Entry{k.key, i, k.rule};
    });
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.key, a.index, a.rule) < std::tie(b.key, b.index, b.rule);
  });
  std::vector<image::Slot> groups;
  for (const auto& e : entries) {
    if (groups.empty() || groups.back().key != e.key) {
      groups.push_back({e.key, static_cast<std::uint32_t>(ids.size()), {}});
    }
    image::Slot& g = groups.back();
    std::uint16_t held = g.ends[image::kIndexCount - 1];
    if (held == image::kMaxKeyRules) {
      drafts[e.index].untokened.push_back(e.rule);
      continue;
    }
    ids.push_back(e.rule);
    // This rule ends its own index's run, and the later indexes start after it.
    for (std::uint32_t i = e.index; i < image::kIndexCount; ++i) {
      g.ends[i] = static_cast<std::uint16_t>(held + 1);
    }
  }
  if (groups.empty()) return {};
  // At most three quarters full: short probes, and always an empty slot to end a miss.
  std::size_t capacity = std::bit_ceil(groups.size() * 4 / 3 + 1);
  std::vector<image::Slot> slots(capacity, image::Slot{});
  for (const auto& g : groups) {
    std::size_t at = g.key & (capacity - 1);
    while (!slots[at].empty()) at = (at + 1) & (capacity - 1);
    slots[at] = g;
  }
  return slots;
}

// About eight bits per key: one key in ten that is in no rule still reaches the table.
std::vector<std::uint64_t> build_filter(const std::vector<std::uint32_t>& keys) {
  if (keys.empty()) return {};
  auto words = static_cast<std::uint32_t>(std::bit_ceil((keys.size() * 8 + 63) / 64));
  std::vector<std::uint64_t> bits(words, 0);
  for (std::uint32_t key : keys) {
    std::uint32_t bit = image::filter_bit(key, words);
    bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  return bits;
}

std::vector<std::uint64_t> build_filter(const std::vector<image::Slot>& slots) {
  std::vector<std::uint32_t> keys;
  for (const auto& s : slots) {
    if (!s.empty()) keys.push_back(s.key);
  }
  return build_filter(keys);
}

std::vector<std::uint64_t> build_domain_filter(const std::vector<std::uint64_t>& domains) {
  std::vector<std::uint32_t> keys;
  keys.reserve(domains.size());
  for (std::uint64_t d : domains) keys.push_back(image::domain_key(d));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return build_filter(keys);
}

template <class T>
image::Range append_array(ByteWriter& w, const std::vector<T>& items) {
  image::Range range{w.size(), static_cast<std::uint32_t>(items.size())};
  for (const auto& item : items) w.append(item);
  return range;
}

}  // namespace

std::vector<std::byte> write_image(std::span<const NetworkRule> all) {
  std::vector<const NetworkRule*> rules;
  for (const auto& r : all) {
    if (!r.inert() && fits_format(r)) rules.push_back(&r);
  }
  auto counts = token_counts(rules);

  IndexDraft drafts[image::kIndexCount];
  std::vector<image::Rule> records;
  std::vector<std::uint64_t> domains;
  std::string strings;
  std::vector<image::Range> regexes;
  // Sized up front: growing these arrays step by step costs more than filling them.
  std::size_t pattern_bytes = 0;
  std::size_t domain_count = 0;
  for (const NetworkRule* r : rules) {
    pattern_bytes += r->pattern.size();
    domain_count += r->include_domains.size() + r->exclude_domains.size();
  }
  records.reserve(rules.size());
  strings.reserve(pattern_bytes);
  domains.reserve(domain_count);
  for (const NetworkRule* r : rules) {
    auto id = static_cast<std::uint32_t>(records.size());
    std::string_view host = host_key(*r);
    bool plain_host = is_plain_host(*r, host);
    image::Rule rec{};
    rec.quick_test = plain_host ? domain_hash(host) : rule_quick_bits(*r);
    rec.pattern_offset = static_cast<std::uint32_t>(strings.size());
    if (!plain_host) {
      rec.pattern_length = static_cast<std::uint32_t>(r->pattern.size());
      strings += r->pattern;
    }
    rec.domains_begin = static_cast<std::uint32_t>(domains.size());
    rec.include_count = static_cast<std::uint16_t>(r->include_domains.size());
    rec.exclude_count = static_cast<std::uint16_t>(r->exclude_domains.size());
    domains.insert(domains.end(), r->include_domains.begin(), r->include_domains.end());
    domains.insert(domains.end(), r->exclude_domains.begin(), r->exclude_domains.end());
    rec.types = r->types;
    rec.flags = rule_flags(*r, plain_host);
    rec.regex = image::kNoRegex;
    if (r->regex) {
      rec.regex = static_cast<std::uint32_t>(regexes.size());
      regexes.push_back({rec.pattern_offset, rec.pattern_length});
    }
    records.push_back(rec);
    if (!r->exception) {
      file_rule(*r, host, id, counts,
                drafts[r->important ? image::kImportantBlock : image::kBlock]);
    }
    if (r->exception && r->types != 0) {
      file_rule(*r, host, id, counts, drafts[image::kRequestException]);
    }
    if (r->page_document || r->page_genericblock) {
      file_rule(*r, host, id, counts, drafts[image::kPageException]);
    }
  }

  std::vector<std::uint32_t> ids;
  image::Header header{};
  std::vector<image::Slot> host_slots = build_slots(drafts, &IndexDraft::by_host, ids);
  std::vector<image::Slot> token_slots = build_slots(drafts, &IndexDraft::by_token, ids);
  for (std::uint32_t i = 0; i < image::kIndexCount; ++i) {
    header.indexes[i].host_rules = static_cast<std::uint32_t>(drafts[i].by_host.size());
    header.indexes[i].token_rules = static_cast<std::uint32_t>(drafts[i].by_token.size());
    header.indexes[i].untokened_begin = static_cast<std::uint32_t>(ids.size());
    header.indexes[i].untokened_count = static_cast<std::uint32_t>(drafts[i].untokened.size());
    ids.insert(ids.end(), drafts[i].untokened.begin(), drafts[i].untokened.end());
  }

  std::vector<std::uint64_t> host_filter = build_filter(host_slots);
  std::vector<std::uint64_t> token_filter = build_filter(token_slots);
  std::vector<std::uint64_t> domain_filter = build_domain_filter(domains);
  std::size_t total =
      sizeof(header) + strings.size() + ids.size() * sizeof(image::Rule) +
      domains.size() * sizeof(std::uint64_t) + regexes.size() * sizeof(image::Range) +
      (host_slots.size() + token_slots.size()) * sizeof(image::Slot) +
      (domain_filter.size() + host_filter.size() + token_filter.size()) * sizeof(std::uint64_t);

  ByteWriter w;
  w.reserve(total);
  w.append(header);
  header.magic = image::kMagic;
  header.version = image::kVersion;
  header.strings = {w.append_text(strings), static_cast<std::uint32_t>(strings.size())};
  header.rules = {w.size(), static_cast<std::uint32_t>(ids.size())};
  for (std::uint32_t id : ids) w.append(records[id]);
  header.domains = append_array(w, domains);
  header.domain_filter = append_array(w, domain_filter);
  header.regexes = append_array(w, regexes);
  header.hosts = {append_array(w, host_slots), append_array(w, host_filter)};
  header.tokens = {append_array(w, token_slots), append_array(w, token_filter)};
  header.image_size = w.size();
  w.put(0, header);
  return w.take();
}

}  // namespace qovi::filter
