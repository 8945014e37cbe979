#include "filter/image_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "filter/hashing.h"
#include "filter/image_format.h"
#include "filter/prefault.h"
#include "filter/side_by_side.h"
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
  // The elements' bytes in one copy: an array is written as it lies in memory.
  template <class T>
  std::uint32_t append_all(std::span<const T> items) {
    auto at = static_cast<std::uint32_t>(bytes_.size());
    const auto* p = reinterpret_cast<const std::byte*>(items.data());
    bytes_.insert(bytes_.end(), p, p + items.size_bytes());
    return at;
  }
  // items[i] for each i of picks, in that order, into space made once.
  template <class T>
  std::uint32_t append_picked(std::span<const T> items, const std::vector<std::uint32_t>& picks) {
    auto at = static_cast<std::uint32_t>(bytes_.size());
    bytes_.resize(bytes_.size() + picks.size() * sizeof(T));
    std::byte* out = bytes_.data() + at;
    for (std::uint32_t i : picks) {
      std::memcpy(out, &items[i], sizeof(T));
      out += sizeof(T);
    }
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
  void reserve(std::size_t n) {
    bytes_.reserve(n);
    prefault(bytes_.data(), n);
  }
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

struct ScoredToken {
  std::uint32_t hash;
  std::uint64_t score;  // how many rules hold it, plus its penalty
};

// The rarest of a rule's tokens, so that the buckets stay short; the first of equals.
std::optional<ScoredToken> best_token(std::span<const TokenKey> tokens, const TokenCounts& counts) {
  std::optional<ScoredToken> best;
  for (const TokenKey& t : tokens) {
    std::uint64_t score = std::uint64_t{counts.count(t.hash)} + t.penalty;
    if (!best || score < best->score) best = ScoredToken{t.hash, score};
  }
  return best;
}

// A key holding more rules than this, or a common word, files those it can under a pair.
constexpr std::uint64_t kPairedBucket = 8;

struct Pair {
  std::uint32_t key;     // pair_key
  std::uint32_t marked;  // the hash of the word whose slot marks it
  std::uint32_t mark;    // kPairsFollow or kPairsPrecede
};

// Two words that every URL a plain pattern matches holds as consecutive tokens: both whole, with
// only literal non-token characters or "^" between them. The pair whose rarer word is the
// rarest, marked on that word; the first of equals.
std::optional<Pair> best_pair(const NetworkRule& r, const TokenCounts& counts) {
  std::optional<Pair> best;
  if (r.regex) return best;
  std::uint64_t best_score = std::numeric_limits<std::uint64_t>::max();
  std::string_view before;  // the run before, if it is bounded on the left
  auto score = [&counts](std::string_view t, std::uint32_t h) {
    return std::uint64_t{counts.count(h)} + token_penalty(t);
  };
  for_each_pattern_run(r, [&](std::string_view run, bool left, bool right) {
    bool joined =
        !before.empty() && std::find(before.data() + before.size(), run.data(), '*') == run.data();
    if (joined && right) {
      std::uint32_t a = token_hash(before);
      std::uint32_t b = token_hash(run);
      std::uint64_t sa = score(before, a);
      std::uint64_t sb = score(run, b);
      if (std::min(sa, sb) < best_score) {
        best_score = std::min(sa, sb);
        best = sa <= sb ? Pair{image::pair_key(a, b), a, image::kPairsFollow}
                        : Pair{image::pair_key(a, b), b, image::kPairsPrecede};
      }
    }
    before = left ? run : std::string_view{};
  });
  return best;
}

// For "||host/word..." or "||host^word...", the word when the pattern holds it whole: every URL
// the rule matches has it as the first token after its host.
std::optional<std::uint32_t> first_path_token(const NetworkRule& r, std::string_view host) {
  std::string_view p = r.pattern;
  std::size_t i = host.size();
  for (; i < p.size() && !is_token_char(p[i]); ++i) {
    if (p[i] == '*') return std::nullopt;
  }
  if (i == p.size()) return std::nullopt;
  std::size_t j = i;
  while (j < p.size() && is_token_char(p[j])) ++j;
  if (j < p.size() ? p[j] == '*' : !r.end_anchor) return std::nullopt;
  return token_hash(p.substr(i, j - i));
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

// Stable: entries that come in order keep it within a key. Three passes of 11 bits.
template <class Entry>
void sort_by_key(std::vector<Entry>& entries) {
  std::vector<Entry> spare;
  reserve_prefaulted(spare, entries.size());
  spare.resize(entries.size());
  for (unsigned shift = 0; shift < 32; shift += 11) {
    std::array<std::uint32_t, 2048> starts{};
    for (const Entry& e : entries) ++starts[(e.key >> shift) & 2047];
    std::uint32_t at = 0;
    for (std::uint32_t& s : starts) at += std::exchange(s, at);
    for (const Entry& e : entries) spare[starts[(e.key >> shift) & 2047]++] = e;
    entries.swap(spare);
  }
}

// What a slot holds of a key's only rule, a block rule, if it can stand there (image::kSoloSlot):
// its types, flags and the upper half of its host hash, a word each 16 bits; 0 if it cannot.
std::uint64_t solo_payload(const image::Rule& r) {
  // "||" is implied by kPlainHost.
  auto known = static_cast<std::uint16_t>(image::kSoloFlags | image::kHostAnchor);
  bool fits = (r.flags & image::kPlainHost) != 0 && (r.flags & ~known) == 0 &&
              r.include_count == 0 && r.exclude_count == 0;
  if (!fits) return 0;
  auto flags = static_cast<std::uint16_t>(r.flags & image::kSoloFlags);  // never 0: kPlainHost
  return std::uint64_t{r.types} | (std::uint64_t{flags} << 16) | (r.quick_test >> 32 << 32);
}

image::Slot solo_slot(std::uint32_t key, std::uint64_t payload) {
  auto part = [payload](int i) { return static_cast<std::uint16_t>(payload >> (16 * i)); };
  return {key, image::kSoloSlot, {part(0), part(1), part(2), part(3)}};
}

// A slot to mark for pairs: kPairsFollow or kPairsPrecede.
struct Mark {
  std::uint32_t key;
  std::uint32_t bit;
};

// A key table's slots and their tags.
struct TableDraft {
  std::vector<image::Slot> slots;
  std::vector<std::uint8_t> tags;
  std::uint32_t homes = 0;
};

// Writes the rule ids of each key together, index by index, and returns the table of slots that
// point at them. table: which of the drafts' lists goes into this table. A key's rules past
// kMaxKeyRules join their index's untokened rules, which every check tries: the same decisions,
// only slower. A key whose only rule can stand in its slot keeps it there; solo_count counts those
// rules. solo: each rule's solo_payload, read in key order (so kept apart from the larger records).
template <class Payloads>
TableDraft build_slots(IndexDraft (&drafts)[image::kIndexCount],
                       std::vector<Keyed> IndexDraft::*table, const std::vector<Mark>& marks,
                       const Payloads& solo, std::vector<std::uint32_t>& ids,
                       std::uint32_t& solo_count) {
  struct Entry {
    std::uint32_t key;
    std::uint32_t index;
    std::uint32_t rule;
  };
  std::vector<Entry> entries;
  std::size_t count = marks.size();
  for (const IndexDraft& d : drafts) count += (d.*table).size();
  reserve_prefaulted(entries, count);
  for (std::uint32_t i = 0; i < image::kIndexCount; ++i) {
    const std::vector<Keyed>& keyed = drafts[i].*table;
    std::transform(keyed.begin(), keyed.end(), std::back_inserter(entries), [i](const Keyed& k) {
      return Entry{k.key, i, k.rule};
    });
  }
  // Last of their key once sorted: they mark its slot and add no rule.
  constexpr std::uint32_t kMark = image::kIndexCount;
  for (const Mark& m : marks) entries.push_back({m.key, kMark, m.bit});
  // Gathered index by index in rule order: sorting by key alone keeps that order within a key,
  // as sorting by key, index and rule would.
  sort_by_key(entries);
  std::vector<image::Slot> groups;
  reserve_prefaulted(groups, entries.size());
  reserve_prefaulted(ids, ids.size() + entries.size());
  // In key order the rules' payloads are read at random: asked for a few entries ahead, they
  // do not wait on memory one at a time.
  constexpr std::size_t kPayloadsAhead = 16;
  for (std::size_t j = 0; j < entries.size(); ++j) {
    if (j + kPayloadsAhead < entries.size())
      __builtin_prefetch(&solo[entries[j + kPayloadsAhead].rule]);
    const Entry& e = entries[j];
    bool starts = groups.empty() || groups.back().key != e.key;
    if (e.index == kMark) {
      if (starts) groups.push_back({e.key, static_cast<std::uint32_t>(ids.size()), {}});
      groups.back().begin |= e.rule;
      continue;
    }
    bool alone = starts && (j + 1 == entries.size() || entries[j + 1].key != e.key);
    if (alone && e.index == image::kBlock && solo[e.rule] != 0) {
      groups.push_back(solo_slot(e.key, solo[e.rule]));
      ++solo_count;
      continue;
    }
    if (starts) groups.push_back({e.key, static_cast<std::uint32_t>(ids.size()), {}});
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
  TableDraft t;
  // At most three quarters of the homes taken: short runs.
  t.homes = static_cast<std::uint32_t>(std::bit_ceil(groups.size() * 4 / 3 + 1));
  std::size_t size = t.homes + image::kProbeGroup;
  reserve_prefaulted(t.slots, size);
  t.slots.resize(size, image::Slot{});
  t.tags.resize(size, 0);
  std::size_t used = t.homes;  // past the last slot taken, or the homes
  // The home slots are spread over the whole table: asking for the lines a few groups ahead
  // keeps the probes from waiting on memory one at a time.
  constexpr std::size_t kAhead = 16;
  for (std::size_t j = 0; j < groups.size(); ++j) {
    if (j + kAhead < groups.size()) {
      __builtin_prefetch(&t.tags[image::key_home(groups[j + kAhead].key, t.homes)], 1);
    }
    const image::Slot& g = groups[j];
    std::size_t at = image::key_home(g.key, t.homes);
    while (t.tags[at] != 0) ++at;
    if (at + 1 + image::kProbeGroup > t.tags.size()) {
      t.slots.resize(at + 1 + image::kProbeGroup, image::Slot{});
      t.tags.resize(at + 1 + image::kProbeGroup, 0);
    }
    t.slots[at] = g;
    t.tags[at] = image::slot_tag(g.key);
    used = std::max(used, at + 1);
  }
  // Every run ends within the table: a probe reads whole groups of tags.
  t.slots.resize(used + image::kProbeGroup);
  t.tags.resize(used + image::kProbeGroup);
  return t;
}

// bits_per_key 8: about one key in ten that is in none still passes; 32: one in thirty.
std::vector<std::uint64_t> build_filter(const std::vector<std::uint32_t>& keys,
                                        std::size_t bits_per_key = 8) {
  if (keys.empty()) return {};
  auto words = static_cast<std::uint32_t>(std::bit_ceil((keys.size() * bits_per_key + 63) / 64));
  std::vector<std::uint64_t> bits(words, 0);
  for (std::uint32_t key : keys) {
    std::uint32_t bit = image::filter_bit(key, words);
    bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  return bits;
}

std::vector<std::uint64_t> build_filter(const TableDraft& t, std::size_t bits_per_key) {
  std::vector<std::uint32_t> keys;
  for (std::size_t i = 0; i < t.slots.size(); ++i) {
    if (t.tags[i] != 0) keys.push_back(t.slots[i].key);
  }
  return build_filter(keys, bits_per_key);
}

std::vector<std::uint64_t> build_domain_filter(std::span<const std::uint64_t> domains) {
  std::vector<std::uint32_t> keys;
  keys.reserve(domains.size());
  for (std::uint64_t d : domains) keys.push_back(image::domain_key(d));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return build_filter(keys);
}

template <class Items>
image::Range append_array(ByteWriter& w, const Items& items) {
  return {w.append_all(std::span(items.data(), items.size())),
          static_cast<std::uint32_t>(items.size())};
}

// Leaves the elements of a resize unset, so that each thread is the first to touch the pages of
// its own stretch and takes their faults side by side with the others.
template <class T>
struct Unset : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Unset<U>;
  };
  Unset() = default;
  template <class U>
  explicit Unset(const Unset<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
template <class T>
using UnsetVector = std::vector<T, Unset<T>>;

// The sections that hold one entry per rule, sized once and filled side by side.
struct Sections {
  UnsetVector<image::Rule> records;
  UnsetVector<std::uint64_t> solo;  // solo_payload of each record
  UnsetVector<char> strings;
  UnsetVector<std::uint64_t> domains;
  std::vector<image::Range> regexes;
  std::vector<const NetworkRule*> regex_rules;
  // Each rule's host_key length, read once while planning: finding the key's end mispredicts.
  UnsetVector<std::uint32_t> host_lengths;
};

// One stretch of the rules: where its entries start in each section (the sums of the stretches
// before it), and what it files, to be joined in stretch order.
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t pattern_at = 0;
  std::size_t domain_at = 0;
  std::size_t regex_at = 0;
  IndexDraft drafts[image::kIndexCount];  // the rules with a host key
  std::vector<TokenFiled> token_filed;
  std::vector<TokenKey> tokens;
};

// Rules in a stretch are few enough under this that one thread writes them all.
constexpr std::size_t kMinStretchRules = 16384;

std::vector<Stretch> plan_stretches(const std::vector<const NetworkRule*>& rules, Sections& out) {
  std::vector<Stretch> stretches(part_count(rules.size(), kMinStretchRules));
  std::size_t per = rules.size() / stretches.size() + 1;
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    stretches[k].begin = std::min(rules.size(), k * per);
    stretches[k].end = std::min(rules.size(), stretches[k].begin + per);
  }
  // Which patterns the image keeps depends on the pattern text: counted side by side.
  std::vector<std::size_t> kept(stretches.size());
  out.host_lengths.resize(rules.size());
  side_by_side(stretches.size(), [&](std::size_t k) {
    for (std::size_t i = stretches[k].begin; i < stretches[k].end; ++i) {
      const NetworkRule& r = *rules[i];
      std::string_view host = host_key(r);
      out.host_lengths[i] = static_cast<std::uint32_t>(host.size());
      // A plain host rule is decided by the hashes alone: the image keeps no text for it.
      if (!is_plain_host(r, host)) kept[k] += r.pattern.size();
    }
  });
  std::size_t patterns = 0;
  std::size_t domains = 0;
  std::size_t regexes = 0;
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    Stretch& s = stretches[k];
    s.pattern_at = patterns;
    s.domain_at = domains;
    s.regex_at = regexes;
    patterns += kept[k];
    for (std::size_t i = s.begin; i < s.end; ++i) {
      const NetworkRule& r = *rules[i];
      domains += r.include_domains.size() + r.exclude_domains.size();
      regexes += r.regex;
    }
    // Taken here: a worker's malloc arena would keep it resident once freed.
    s.drafts[image::kBlock].by_host.reserve(s.end - s.begin);
  }
  out.records.resize(rules.size());
  out.solo.resize(rules.size());
  out.strings.resize(patterns);
  out.domains.resize(domains);
  out.regexes.resize(regexes);
  out.regex_rules.resize(regexes);
  return stretches;
}

void write_stretch(const std::vector<const NetworkRule*>& rules, Stretch& s, Sections& out) {
  std::size_t pattern_at = s.pattern_at;
  std::size_t domain_at = s.domain_at;
  std::size_t regex_at = s.regex_at;
  for (std::size_t i = s.begin; i < s.end; ++i) {
    const NetworkRule* r = rules[i];
    auto id = static_cast<std::uint32_t>(i);
    std::string_view host = r->pattern.substr(0, out.host_lengths[i]);
    bool plain_host = is_plain_host(*r, host);
    image::Rule rec{};
    std::uint64_t host_hash = host.empty() ? 0 : domain_hash(host);
    rec.quick_test = plain_host ? host_hash : rule_quick_bits(*r);
    if (host.empty()) {
      auto begin = static_cast<std::uint32_t>(s.tokens.size());
      for (std::string_view t : pattern_tokens(*r)) {
        s.tokens.push_back({token_hash(t), token_penalty(t)});
      }
      s.token_filed.push_back({r, id, begin, static_cast<std::uint32_t>(s.tokens.size()) - begin});
    }
    rec.pattern_offset = static_cast<std::uint32_t>(pattern_at);
    if (!plain_host) {
      rec.pattern_length = static_cast<std::uint32_t>(r->pattern.size());
      // An empty pattern may have no storage at all, and memcpy takes no null pointer.
      if (!r->pattern.empty()) {
        std::memcpy(out.strings.data() + pattern_at, r->pattern.data(), r->pattern.size());
      }
      pattern_at += r->pattern.size();
    }
    rec.domains_begin = static_cast<std::uint32_t>(domain_at);
    rec.include_count = static_cast<std::uint16_t>(r->include_domains.size());
    rec.exclude_count = static_cast<std::uint16_t>(r->exclude_domains.size());
    auto domains = out.domains.begin() + static_cast<std::ptrdiff_t>(domain_at);
    domains = std::copy(r->include_domains.begin(), r->include_domains.end(), domains);
    std::copy(r->exclude_domains.begin(), r->exclude_domains.end(), domains);
    domain_at += r->include_domains.size() + r->exclude_domains.size();
    rec.types = r->types;
    rec.flags = rule_flags(*r, plain_host);
    rec.regex = image::kNoRegex;
    if (r->regex) {
      rec.regex = static_cast<std::uint32_t>(regex_at);
      out.regexes[regex_at] = {rec.pattern_offset, rec.pattern_length};
      out.regex_rules[regex_at] = r;
      ++regex_at;
    }
    out.records[i] = rec;
    out.solo[i] = solo_payload(rec);
    if (!host.empty()) {
      file_rule(*r, {Filing::By::host, static_cast<std::uint32_t>(host_hash)}, id, s.drafts);
    }
  }
}

// Files the rules of each host key holding more than kPairedBucket under the host and the word
// that follows it, where the pattern has one; returns the host keys that pairs follow.
std::vector<Mark> pair_host_rules(const std::vector<const NetworkRule*>& rules,
                                  IndexDraft (&drafts)[image::kIndexCount]) {
  // Each host-keyed entry, sorted by key so that a key's entries lie side by side.
  struct Ref {
    std::uint32_t key;
    std::uint32_t index;
    std::uint32_t at;
  };
  std::vector<Ref> refs;
  std::size_t count = 0;
  for (const IndexDraft& d : drafts) count += d.by_host.size();
  reserve_prefaulted(refs, count);
  for (std::uint32_t i = 0; i < image::kIndexCount; ++i) {
    for (std::size_t j = 0; j < drafts[i].by_host.size(); ++j) {
      refs.push_back({drafts[i].by_host[j].key, i, static_cast<std::uint32_t>(j)});
    }
  }
  sort_by_key(refs);
  std::vector<Mark> paired;
  for (std::size_t begin = 0, end = 0; begin < refs.size(); begin = end) {
    std::uint32_t key = refs[begin].key;
    while (end < refs.size() && refs[end].key == key) ++end;
    if (end - begin <= kPairedBucket) continue;
    bool marked = false;
    for (std::size_t j = begin; j < end; ++j) {
      Keyed& k = drafts[refs[j].index].by_host[refs[j].at];
      const NetworkRule& r = *rules[k.rule];
      auto word = first_path_token(r, host_key(r));
      if (!word) continue;
      k.key = image::pair_key(key, *word);
      marked = true;
    }
    if (marked) paired.push_back({key, image::kPairsFollow});
  }
  return paired;
}

// Past this many untokened rules in an index (keys too full spill there), each type list is the
// whole one: copies for every type would grow the image tenfold.
constexpr std::size_t kMaxTypedRules = 4096;

// Each request type's share of an index's untokened rules, those without an included domain
// first. Their order within a list decides nothing: a check looks for any rule that matches.
template <class Records>
void file_typed(const std::vector<std::uint32_t>& untokened, const Records& records,
                image::Index& index, std::vector<std::uint32_t>& ids) {
  if (untokened.size() > kMaxTypedRules) {
    for (image::TypedRules& typed : index.typed) {
      typed = {index.untokened_begin, index.untokened_count, 0};
    }
    return;
  }
  for (std::size_t t = 0; t < kRequestTypeCount; ++t) {
    auto bit = type_bit(static_cast<RequestType>(t));
    image::TypedRules& typed = index.typed[t];
    typed.begin = static_cast<std::uint32_t>(ids.size());
    for (bool with_domains : {false, true}) {
      for (std::uint32_t id : untokened) {
        const image::Rule& r = records[id];
        if ((r.types & bit) == 0 || (r.include_count != 0) != with_domains) continue;
        ids.push_back(id);
        ++(with_domains ? typed.with_domains : typed.domainless);
      }
    }
  }
}

}  // namespace

std::vector<std::byte> write_image(std::vector<const NetworkRule*> rules,
                                   std::vector<const NetworkRule*>* regex_rules) {
  std::erase_if(rules, [](const NetworkRule* r) { return r->inert() || !fits_format(*r); });
  Sections sections;
  std::vector<Stretch> stretches = plan_stretches(rules, sections);
  side_by_side(stretches.size(),
               [&](std::size_t k) { write_stretch(rules, stretches[k], sections); });

  // Joined in rule order: the tables list the rules of a key in that order.
  IndexDraft drafts[image::kIndexCount];
  std::vector<TokenFiled> token_filed;
  std::vector<TokenKey> tokens;
  for (std::uint32_t i = 0; i < image::kIndexCount; ++i) {
    std::size_t n = 0;
    for (const Stretch& s : stretches) n += s.drafts[i].by_host.size();
    drafts[i].by_host.reserve(n);
  }
  for (Stretch& s : stretches) {
    for (std::uint32_t i = 0; i < image::kIndexCount; ++i) {
      std::vector<Keyed>& to = drafts[i].by_host;
      to.insert(to.end(), s.drafts[i].by_host.begin(), s.drafts[i].by_host.end());
    }
    auto offset = static_cast<std::uint32_t>(tokens.size());
    tokens.insert(tokens.end(), s.tokens.begin(), s.tokens.end());
    for (TokenFiled t : s.token_filed) {
      t.tokens_begin += offset;
      token_filed.push_back(t);
    }
  }
  // Filed after the host-keyed ones, once the counts of all their tokens are known.
  TokenCounts counts(tokens);
  std::vector<Mark> token_marks;  // the words whose slots mark the pairs filed
  for (const TokenFiled& t : token_filed) {
    auto token = best_token(std::span(tokens).subspan(t.tokens_begin, t.tokens_count), counts);
    Filing f = token ? Filing{Filing::By::token, token->hash} : Filing{Filing::By::none, 0};
    if (token && token->score > kPairedBucket) {
      if (auto pair = best_pair(*t.rule, counts)) {
        f.key = pair->key;
        token_marks.push_back({pair->marked, pair->mark});
      }
    }
    file_rule(*t.rule, f, t.id, drafts);
  }
  std::vector<Mark> host_marks = pair_host_rules(rules, drafts);
  if (regex_rules) *regex_rules = std::move(sections.regex_rules);
  const UnsetVector<image::Rule>& records = sections.records;
  const UnsetVector<std::uint64_t>& domains = sections.domains;
  std::string_view strings(sections.strings.data(), sections.strings.size());
  const std::vector<image::Range>& regexes = sections.regexes;

  std::vector<std::uint32_t> ids;
  image::Header header{};
  TableDraft host_table =
      build_slots(drafts, &IndexDraft::by_host, host_marks, sections.solo, ids, header.solo_rules);
  std::uint32_t no_solo = 0;  // a token key is never a plain host
  TableDraft token_table =
      build_slots(drafts, &IndexDraft::by_token, token_marks, sections.solo, ids, no_solo);
  for (std::uint32_t i = 0; i < image::kIndexCount; ++i) {
    header.indexes[i].host_rules = static_cast<std::uint32_t>(drafts[i].by_host.size());
    header.indexes[i].token_rules = static_cast<std::uint32_t>(drafts[i].by_token.size());
    header.indexes[i].untokened_begin = static_cast<std::uint32_t>(ids.size());
    header.indexes[i].untokened_count = static_cast<std::uint32_t>(drafts[i].untokened.size());
    ids.insert(ids.end(), drafts[i].untokened.begin(), drafts[i].untokened.end());
  }
  auto filed = ids.size();
  for (std::uint32_t i = 0; i < image::kIndexCount; ++i) {
    file_typed(drafts[i].untokened, records, header.indexes[i], ids);
  }
  header.typed_copies = static_cast<std::uint32_t>(ids.size() - filed);

  std::vector<std::uint64_t> host_filter = build_filter(host_table, 8);
  // A URL asks the token filter some eighteen times: kept small enough to stay in the first
  // cache level, it can afford more bits per key.
  std::vector<std::uint64_t> token_filter = build_filter(token_table, 32);
  std::vector<std::uint64_t> domain_filter = build_domain_filter(domains);
  std::vector<std::uint64_t> gates;
  reserve_prefaulted(gates, ids.size());
  for (std::uint32_t id : ids) {
    const image::Rule& r = records[id];
    gates.push_back(image::rule_gate(r, r.pattern_length != 0 ? strings[r.pattern_offset] : '\0'));
  }
  std::size_t total =
      sizeof(header) + strings.size() + ids.size() * (sizeof(image::Rule) + sizeof(std::uint64_t)) +
      domains.size() * sizeof(std::uint64_t) + regexes.size() * sizeof(image::Range) +
      (host_table.slots.size() + token_table.slots.size()) * (sizeof(image::Slot) + 1) +
      (domain_filter.size() + host_filter.size() + token_filter.size()) * sizeof(std::uint64_t);

  ByteWriter w;
  w.reserve(total);
  w.append(header);
  header.magic = image::kMagic;
  header.version = image::kVersion;
  header.strings = {w.append_text(strings), static_cast<std::uint32_t>(strings.size())};
  header.rules = {w.size(), static_cast<std::uint32_t>(ids.size())};
  w.append_picked(std::span<const image::Rule>(records), ids);
  header.gates = append_array(w, gates);
  header.domains = append_array(w, domains);
  header.domain_filter = append_array(w, domain_filter);
  header.regexes = append_array(w, regexes);
  header.hosts = {append_array(w, host_table.slots), append_array(w, host_table.tags),
                  host_table.homes, append_array(w, host_filter)};
  header.tokens = {append_array(w, token_table.slots), append_array(w, token_table.tags),
                   token_table.homes, append_array(w, token_filter)};
  header.image_size = w.size();
  w.put(0, header);
  return w.take();
}

}  // namespace qovi::filter
