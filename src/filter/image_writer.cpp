#include "filter/image_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

struct TokenKey {
  std::uint32_t hash;
  std::uint32_t penalty;  // what makes a token a worse key than its count says
};

std::uint32_t token_penalty(std::string_view t) {
  std::uint32_t penalty = 0;
  if (is_common_url_token(t)) penalty += 1u << 20;
  if (t.size() < 3) penalty += 1u << 16;
  return penalty;
}

// How many rules without a host key hold each token, in one flat table of open addressing.
class TokenCounts {
 public:
  explicit TokenCounts(std::span<const TokenKey> tokens)
      : slots_(std::bit_ceil(tokens.size() * 2 + 2)) {
    for (const TokenKey& t : tokens) ++find(t.hash).count;
  }
  std::uint32_t count(std::uint32_t hash) const { return slots_[find_at(hash)].count; }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t count = 0;  // 0: empty
  };
  std::size_t find_at(std::uint32_t hash) const {
    std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].count != 0 && slots_[at].hash != hash) at = (at + 1) & mask;
    return at;
  }
  Slot& find(std::uint32_t hash) {
    Slot& s = slots_[find_at(hash)];
    s.hash = hash;
    return s;
  }
  std::vector<Slot> slots_;
};

// The rarest of a rule's tokens, so that the buckets stay short; the first of equals.
std::optional<std::uint32_t> best_token(std::span<const TokenKey> tokens,
                                        const TokenCounts& counts) {
  std::optional<std::uint32_t> best;
  std::uint64_t best_score = std::numeric_limits<std::uint64_t>::max();
  for (const TokenKey& t : tokens) {
    std::uint64_t score = std::uint64_t{counts.count(t.hash)} + t.penalty;
    if (score < best_score) {
      best_score = score;
      best = t.hash;
    }
  }
  return best;
}

// Where a rule is filed in each index it belongs to.
struct Filing {
  enum class By : std::uint8_t { host, token, none } by;
  std::uint32_t key;
};

void file_rule(const NetworkRule& r, Filing f, std::uint32_t id, IndexDraft* drafts) {
  auto put = [&](IndexDraft& d) {
    switch (f.by) {
      case Filing::By::host:
        d.by_host.push_back({f.key, id});
        break;
      case Filing::By::token:
        d.by_token.push_back({f.key, id});
        break;
      case Filing::By::none:
        d.untokened.push_back(id);
        break;
    }
  };
  if (!r.exception) put(drafts[r.important ? image::kImportantBlock : image::kBlock]);
  if (r.exception && r.types != 0) put(drafts[image::kRequestException]);
  if (r.page_document || r.page_genericblock) put(drafts[image::kPageException]);
}

// A rule without a host key waits for the token counts of all such rules before it is filed.
struct TokenFiled {
  const NetworkRule* rule;
  std::uint32_t id;
  std::uint32_t tokens_begin;
  std::uint32_t tokens_count;
};

// Stable: entries come in rule order, and keep it within a key. Three passes of 11 bits.
void sort_by_key(std::vector<Keyed>& entries) {
  std::vector<Keyed> spare(entries.size());
  for (unsigned shift = 0; shift < 32; shift += 11) {
    std::array<std::uint32_t, 2048> starts{};
    for (const Keyed& e : entries) ++starts[(e.key >> shift) & 2047];
    std::uint32_t at = 0;
    for (std::uint32_t& s : starts) at += std::exchange(s, at);
    for (const Keyed& e : entries) spare[starts[(e.key >> shift) & 2047]++] = e;
    entries.swap(spare);
  }
}

// Writes the rule ids of each key together and returns the slots that point at them.
std::vector<image::Slot> build_slots(std::vector<Keyed> entries, std::vector<std::uint32_t>& ids) {
  sort_by_key(entries);
  std::vector<image::Slot> groups;
  for (const auto& e : entries) {
    if (groups.empty() || groups.back().key != e.key) {
      groups.push_back({e.key, static_cast<std::uint32_t>(ids.size()), 0});
    }
    ids.push_back(e.rule);
    ++groups.back().count;
  }
  if (groups.empty()) return {};
  // At most three quarters full: short probes, and always an empty slot to end a miss.
  std::size_t capacity = std::bit_ceil(groups.size() * 4 / 3 + 1);
  std::vector<image::Slot> slots(capacity, image::Slot{0, 0, 0});
  for (const auto& g : groups) {
    std::size_t at = g.key & (capacity - 1);
    while (slots[at].count != 0) at = (at + 1) & (capacity - 1);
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
    if (s.count != 0) keys.push_back(s.key);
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

std::vector<std::byte> write_image(std::vector<const NetworkRule*> rules,
                                   std::vector<const NetworkRule*>* regex_rules) {
  std::erase_if(rules, [](const NetworkRule* r) { return r->inert() || !fits_format(*r); });
  IndexDraft drafts[image::kIndexCount];
  std::vector<image::Rule> records;
  std::vector<std::uint64_t> domains;
  std::string strings;
  std::vector<image::Range> regexes;
  std::vector<TokenFiled> token_filed;
  std::vector<TokenKey> tokens;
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
  drafts[image::kBlock].by_host.reserve(rules.size());
  for (const NetworkRule* r : rules) {
    auto id = static_cast<std::uint32_t>(records.size());
    std::string_view host = host_key(*r);
    bool plain_host = is_plain_host(*r, host);
    image::Rule rec{};
    if (plain_host) {
      rec.quick_test = domain_hash(host);
    } else {
      auto begin = static_cast<std::uint32_t>(tokens.size());
      for (std::string_view t : pattern_tokens(*r)) {
        std::uint32_t h = token_hash(t);
        rec.quick_test |= token_bit(h);
        if (host.empty()) tokens.push_back({h, token_penalty(t)});
      }
      if (host.empty()) {
        token_filed.push_back({r, id, begin, static_cast<std::uint32_t>(tokens.size()) - begin});
      }
    }
    rec.pattern_offset = static_cast<std::uint32_t>(strings.size());
    rec.pattern_length = static_cast<std::uint32_t>(r->pattern.size());
    strings += r->pattern;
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
      if (regex_rules) regex_rules->push_back(r);
    }
    records.push_back(rec);
    if (!host.empty()) {
      file_rule(*r, {Filing::By::host, static_cast<std::uint32_t>(domain_hash(host))}, id, drafts);
    }
  }
  // Filed in rule order as the host-keyed ones were: the tables list equal keys in that order.
  TokenCounts counts(tokens);
  for (const TokenFiled& t : token_filed) {
    auto token = best_token(std::span(tokens).subspan(t.tokens_begin, t.tokens_count), counts);
    Filing f = token ? Filing{Filing::By::token, *token} : Filing{Filing::By::none, 0};
    file_rule(*t.rule, f, t.id, drafts);
  }

  std::vector<std::uint32_t> ids;
  std::vector<image::Slot> host_slots[image::kIndexCount];
  std::vector<image::Slot> token_slots[image::kIndexCount];
  image::Header header{};
  for (std::uint32_t i = 0; i < image::kIndexCount; ++i) {
    host_slots[i] = build_slots(std::move(drafts[i].by_host), ids);
    token_slots[i] = build_slots(std::move(drafts[i].by_token), ids);
    header.indexes[i].untokened_begin = static_cast<std::uint32_t>(ids.size());
    header.indexes[i].untokened_count = static_cast<std::uint32_t>(drafts[i].untokened.size());
    ids.insert(ids.end(), drafts[i].untokened.begin(), drafts[i].untokened.end());
  }

  std::vector<std::uint64_t> filters[image::kIndexCount];
  std::vector<std::uint64_t> token_filters[image::kIndexCount];
  std::vector<std::uint64_t> domain_filter = build_domain_filter(domains);
  std::size_t total = sizeof(header) + strings.size() + ids.size() * sizeof(image::Rule) +
                      domains.size() * sizeof(std::uint64_t) +
                      regexes.size() * sizeof(image::Range) +
                      domain_filter.size() * sizeof(std::uint64_t);
  for (std::uint32_t i = 0; i < image::kIndexCount; ++i) {
    filters[i] = build_filter(host_slots[i]);
    token_filters[i] = build_filter(token_slots[i]);
    total += (host_slots[i].size() + token_slots[i].size()) * sizeof(image::Slot) +
             (filters[i].size() + token_filters[i].size()) * sizeof(std::uint64_t);
  }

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
  for (std::uint32_t i = 0; i < image::kIndexCount; ++i) {
    header.indexes[i].host_slots = append_array(w, host_slots[i]);
    header.indexes[i].host_filter = append_array(w, filters[i]);
    header.indexes[i].token_slots = append_array(w, token_slots[i]);
    header.indexes[i].token_filter = append_array(w, token_filters[i]);
  }
  header.image_size = w.size();
  w.put(0, header);
  return w.take();
}

}  // namespace qovi::filter
