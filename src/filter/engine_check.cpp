// The network check over an image: candidate rules come from the host and token tables, then
// each is tried cheapest test first (type, quick bits, domains, pattern or host hash, and last the
// registrable domains).

#include <re2/re2.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "filter/address.h"
#include "filter/engine.h"
#include "filter/page_memo.h"
#include "filter/pattern_match.h"
#include "filter/site.h"
#include "filter/tokens.h"

namespace qovi::filter {

namespace {

// The keys of one URL found in a shared table, looked up on first need and kept for each index
// the check scans.
struct KeyHits {
  static constexpr std::size_t kMax = 64;
  static_assert(2 * HostSuffixes::kMaxSuffixes <= kMax);  // a host key and its pair
  bool known = false;
  bool complete = true;  // false when the URL holds more keys than kept: it is read again
  std::size_t count = 0;
  image::Slot slots[kMax];
  std::uint64_t hashes[kMax];  // for a host key, the full domain hash of the host or parent
};

struct Query {
  // Not an aggregate: its key lists are filled on need, never cleared first.
  // cppcheck-suppress uninitMemberVar
  Query(Address& r, Address& p, RequestType t, bool of_page, PageMemo& m)
      : request(r), page(p), type(t), page_rules(of_page), memo(m) {}
  Address& request;
  Address& page;
  RequestType type;
  bool page_rules;  // the page itself is the request: types are not looked at
  PageMemo& memo;   // of the page: its listed suffixes and site cache among the rest
  int third_party = -1;
  KeyHits hosts;
  KeyHits tokens;
};

// Whether a key filter of `words` 64-bit words (none: no filter) may hold key.
bool in_key_filter(const std::byte* filter, std::uint32_t words, std::uint32_t key) {
  return words == 0 || image::filter_holds(filter, words, key) != 0;
}

// Bit i of the first mask set where tag i of the group at p equals tag, of the second where it
// is 0 (an empty slot).
std::pair<std::uint32_t, std::uint32_t> tag_masks(const std::byte* p, std::uint8_t tag) {
  static_assert(image::kProbeGroup == 16);
#if defined(__SSE2__)
  __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto same = _mm_movemask_epi8(_mm_cmpeq_epi8(group, _mm_set1_epi8(static_cast<char>(tag))));
  auto empty = _mm_movemask_epi8(_mm_cmpeq_epi8(group, _mm_setzero_si128()));
  return {static_cast<std::uint32_t>(same), static_cast<std::uint32_t>(empty)};
#else
  std::uint32_t same = 0;
  std::uint32_t empty = 0;
  for (std::uint32_t i = 0; i < image::kProbeGroup; ++i) {
    auto t = static_cast<std::uint8_t>(p[i]);
    same |= std::uint32_t{t == tag} << i;
    empty |= std::uint32_t{t == 0} << i;
  }
  return {same, empty};
#endif
}

// A key table with its addresses worked out once for a run of lookups, held in locals that the
// stores of a lookup loop cannot be taken to change.
class TableView {
 public:
  TableView(std::span<const std::byte> image, const image::KeyTable& t)
      : slots_(image.data() + t.slots.offset),
        tags_(image.data() + t.tags.offset),
        filter_(image.data() + t.filter.offset),
        homes_(t.homes),
        filter_words_(t.filter.count) {}

  std::optional<image::Slot> find(std::uint32_t key) const {
    const std::byte* at = find_at(key);
    if (at == nullptr) return std::nullopt;
    image::Slot slot{};
    std::memcpy(&slot, at, sizeof slot);
    return slot;
  }

  // The same for a key known to pass the filter, which is then mostly in the table: its slots are
  // read from its home on, without the tags, until an empty one.
  const std::byte* find_passing(std::uint32_t key) const {
    if (homes_ == 0) return nullptr;
    const std::byte* slot =
        slots_ + std::size_t{image::key_home(key, homes_)} * sizeof(image::Slot);
    for (;; slot += sizeof(image::Slot)) {
      image::Slot s{};
      std::memcpy(&s, slot, sizeof s);
      if (s.key == key && !s.empty()) return slot;
      if (s.empty()) return nullptr;
    }
  }

  // Where key's slot lies in the image, null for none.
  const std::byte* find_at(std::uint32_t key) const {
    if (homes_ == 0 || !in_key_filter(filter_, filter_words_, key)) return nullptr;
    const std::uint8_t tag = image::slot_tag(key);
    for (std::uint32_t at = image::key_home(key, homes_);; at += image::kProbeGroup) {
      auto [same, empty] = tag_masks(tags_ + at, tag);
      // The slots past the first empty one belong to other runs.
      same &= (empty & (0u - empty)) - 1u;
      for (; same != 0; same &= same - 1) {
        std::size_t i = at + static_cast<std::size_t>(std::countr_zero(same));
        const std::byte* slot = slots_ + i * sizeof(image::Slot);
        std::uint32_t found = 0;
        std::memcpy(&found, slot, sizeof found);
        if (found == key) return slot;
      }
      if (empty != 0) return nullptr;
    }
  }

 private:
  const std::byte* slots_;
  const std::byte* tags_;
  const std::byte* filter_;
  std::uint32_t homes_;
  std::uint32_t filter_words_;
};

}  // namespace

class Matcher {
 public:
  explicit Matcher(const Engine& e) : e_(e) {}

  // memo: what an earlier check of the same page worked out, or a fresh one.
  bool check(const Request& r, PageMemo& memo) const {
    if ((type_bit(r.type) & kFrameTypes) != 0) return false;
    Address request(r.url);
    memo.use(r.source_url);
    Address page(r.source_url, memo.host(), memo.names);
    request.filter_tokens_by(token_filter());
    page.filter_tokens_by(token_filter());
    Query q{request, page, r.type, false, memo};
    Query pq{page, page, RequestType::document, true, memo};
    bool page_known = !page.host().empty();
    // Rules without an included domain are lifted on a page that a genericblock exception
    // names; asked only when such a rule matched.
    auto stop_at_block = [&](const image::Rule& rule) {
      return rule.include_count != 0 ||
             !(page_known && page_excepted(pq, memo, PageMemo::kGenericblock));
    };
    bool important = scan<image::kImportantBlock>(q, stop_at_block);
    if (!important && !scan<image::kBlock>(q, stop_at_block)) return false;
    if (page_known && page_excepted(pq, memo, PageMemo::kDocument)) return false;
    if (important) return true;
    return !scan<image::kRequestException>(q, [](const image::Rule&) { return true; });
  }

 private:
  bool page_excepted(Query& pq, PageMemo& memo, PageMemo::Exception which) const {
    std::int8_t& known = memo.excepted[which];
    if (known < 0) {
      const std::uint16_t flag =
          which == PageMemo::kDocument ? image::kPageDocument : image::kPageGenericblock;
      known = scan<image::kPageException>(
                  pq, [flag](const image::Rule& r) { return (r.flags & flag) != 0; })
                  ? 1
                  : 0;
    }
    return known != 0;
  }

  // Calls stop(rule) for each matching rule of the index until it returns true. One copy per
  // index: the places of its runs in a slot are then known when compiled.
  template <image::IndexId which, class Stop>
  bool scan(Query& q, Stop&& stop) const {
    const image::Index& index = e_.header_.indexes[which];
    // Kept in locals: the stores of the loops below cannot be taken to move them.
    const std::byte* gates = e_.image_.data() + e_.header_.gates.offset;
    const std::byte* records = e_.image_.data() + e_.header_.rules.offset;
    // host_hash: the request host or parent whose key led to these rules, if one did.
    auto try_ids = [&](std::uint32_t begin, std::uint32_t end, const std::uint64_t* host_hash) {
      for (std::uint32_t id = begin; id < end; ++id) {
        std::uint64_t gate = 0;
        std::memcpy(&gate, gates + std::size_t{id} * sizeof gate, sizeof gate);
        if (!passes_gate(gate, q)) continue;
        image::Rule rule{};
        std::memcpy(&rule, records + std::size_t{id} * sizeof rule, sizeof rule);
        if (rule_matches(rule, q, host_hash) && stop(rule)) return true;
      }
      return false;
    };
    auto try_slot = [&](const image::Slot& slot, const std::uint64_t* host_hash) {
      return try_ids(slot.index_begin(which), slot.index_end(which), host_hash);
    };
    if (index.host_rules != 0 && !q.request.host().empty()) {
      const KeyHits& hits = host_hits(q);
      for (std::size_t i = 0; i < hits.count; ++i) {
        const image::Slot& slot = hits.slots[i];
        if (!slot.solo()) {
          if (try_slot(slot, &hits.hashes[i])) return true;
        } else if constexpr (which == image::kBlock) {
          image::Rule rule = solo_rule(slot);
          if (rule_matches(rule, q, &hits.hashes[i]) && stop(rule)) return true;
        }
      }
    }
    if (index.token_rules != 0) {
      const KeyHits& hits = token_hits(q);
      for (std::size_t i = 0; i < hits.count; ++i) {
        if (try_slot(hits.slots[i], nullptr)) return true;
      }
      // A rare huge URL: read it all again.
      if (!hits.complete && try_every_token(q.request, [&](const image::Slot& slot) {
            return try_slot(slot, nullptr);
          })) {
        return true;
      }
    }
    if (q.page_rules) {
      return try_ids(index.untokened_begin, index.untokened_begin + index.untokened_count, nullptr);
    }
    const image::TypedRules& typed = index.typed[static_cast<std::size_t>(q.type)];
    std::uint32_t split = typed.begin + typed.domainless;
    if (try_ids(typed.begin, split, nullptr)) return true;
    // A rule with an included domain matches only where one of the page's names is listed.
    if (typed.with_domains == 0 || q.page.host().empty() || listed_suffixes(q) == 0) return false;
    if (!typed_domains_name_page(q, which, split, typed.with_domains)) return false;
    return try_ids(split, split + typed.with_domains, nullptr);
  }

  // Whether the domain lists of some of these rules name the page: a page's requests mostly
  // meet the same few, which then only need trying where one does.
  bool typed_domains_name_page(Query& q, image::IndexId which, std::uint32_t begin,
                               std::uint32_t count) const {
    std::uint8_t& known = q.memo.listed.typed[which][static_cast<std::size_t>(q.type)];
    if (known == 0) {
      known = 1;
      const std::byte* records = e_.image_.data() + e_.header_.rules.offset;
      for (std::uint32_t id = begin; id < begin + count && known == 1; ++id) {
        image::Rule rule{};
        std::memcpy(&rule, records + std::size_t{id} * sizeof rule, sizeof rule);
        if (domains_match(rule, q)) known = 2;
      }
    }
    return known == 2;
  }

  const KeyHits& host_hits(Query& q) const {
    KeyHits& hits = q.hosts;
    if (hits.known) return hits;
    hits.known = true;
    const HostSuffixes& s = q.request.suffixes();
    const TableView table(e_.image_, e_.header_.hosts);
    std::optional<std::uint32_t> word;  // the URL's first token after its host, once asked
    for (std::size_t i = 0; i < s.count; ++i) {
      auto slot = table.find(static_cast<std::uint32_t>(s.hashes[i]));
      if (!slot) continue;
      if (slot->solo() || slot->has_rules()) {
        hits.slots[hits.count] = *slot;
        hits.hashes[hits.count++] = s.hashes[i];
      }
      if (!slot->pairs_follow()) continue;
      if (!word) word = first_path_token(q.request);
      // The host's hash stays with the pair's rules: none of them is a plain host rule.
      if (auto pair = *word != 0 ? table.find(image::pair_key(slot->key, *word)) : std::nullopt) {
        hits.slots[hits.count] = *pair;
        hits.hashes[hits.count++] = s.hashes[i];
      }
    }
    return hits;
  }

  TokenFilter token_filter() const {
    const image::Range& f = e_.header_.tokens.filter;
    return {e_.image_.data() + f.offset, f.count};
  }

  // The hash of the first token after the host, 0 for none.
  static std::uint32_t first_path_token(const Address& a) {
    std::uint32_t word = 0;
    for_each_url_token(a.url.substr(a.span.end), [&word](std::uint32_t h, std::uint64_t) {
      word = h;
      return true;
    });
    return word;
  }

  // Each key once, however often the URL repeats its token, and the pairs its slot marks.
  const KeyHits& token_hits(Query& q) const {
    KeyHits& hits = q.tokens;
    if (hits.known) return hits;
    hits.known = true;
    const UrlTokens& tokens = q.request.tokens();
    hits.complete = tokens.complete;
    const TableView table(e_.image_, e_.header_.tokens);
    // Slots are copied from the image whole: a copy staged on the stack in halves cost a
    // stalled load.
    auto keep = [&hits](const std::byte* at, std::uint32_t key) {
      auto end = hits.slots + hits.count;
      if (std::find_if(hits.slots, end, [&](const image::Slot& s) { return s.key == key; }) !=
          end) {
        return;
      }
      if (hits.count == KeyHits::kMax) {
        hits.complete = false;
      } else {
        std::memcpy(&hits.slots[hits.count++], at, sizeof(image::Slot));
      }
    };
    auto keep_pair = [&](std::uint32_t first, std::uint32_t second) {
      std::uint32_t key = image::pair_key(first, second);
      if (const std::byte* at = table.find_at(key)) keep(at, key);
    };
    for (std::size_t c = 0; c < tokens.passing_count && hits.complete; ++c) {
      std::size_t i = tokens.passing[c];
      std::uint32_t key = tokens.hashes[i];
      const std::byte* at = table.find_passing(key);
      if (at == nullptr) continue;
      image::Slot slot{};
      std::memcpy(&slot, at, sizeof slot);
      if (slot.has_rules()) keep(at, key);
      if (slot.pairs_follow() && i + 1 < tokens.count) keep_pair(key, tokens.hashes[i + 1]);
      if (slot.pairs_precede() && i > 0) keep_pair(tokens.hashes[i - 1], key);
    }
    // Read again whole, the URL would meet the kept keys twice.
    if (!hits.complete) hits.count = 0;
    return hits;
  }

  // Every token key and pair of the URL, read as it lies: for a URL with more of them than
  // KeyHits keeps.
  template <class Try>
  bool try_every_token(const Address& a, Try&& try_slot) const {
    const TableView table(e_.image_, e_.header_.tokens);
    bool stopped = false;
    std::optional<std::uint32_t> before;  // the token before and whether pairs follow it
    bool follow = false;
    auto try_pair = [&](std::uint32_t first, std::uint32_t second) {
      auto pair = table.find(image::pair_key(first, second));
      return pair && try_slot(*pair);
    };
    for_each_url_token(a.url, [&](std::uint32_t h, std::uint64_t) {
      auto slot = table.find(h);
      bool paired = follow || (slot && slot->pairs_precede());
      stopped = (before && paired && try_pair(*before, h)) || (slot && try_slot(*slot));
      before = h;
      follow = slot && slot->pairs_follow();
      return stopped;
    });
    return stopped;
  }

  static bool passes_gate(std::uint64_t gate, Query& q) {
    if (!q.page_rules && ((gate >> image::kGateTypeShift) & type_bit(q.type)) == 0) return false;
    auto start = static_cast<std::uint8_t>(gate >> image::kGateStartShift);
    if (start != 0 && !q.request.opens_label(start)) return false;
    std::uint64_t quick = gate & ((std::uint64_t{1} << image::kGateQuickBits) - 1);
    return quick == 0 || has_quick_bits(q.request.tokens().quick, quick);
  }

  bool rule_matches(const image::Rule& r, Query& q, const std::uint64_t* host_hash) const {
    if (!q.page_rules && (r.types & type_bit(q.type)) == 0) return false;
    bool plain_host = (r.flags & image::kPlainHost) != 0;
    if (!plain_host && !has_quick_bits(q.request.tokens().quick, r.quick_test)) return false;
    bool party = (r.flags & (image::kThirdParty | image::kFirstParty)) != 0;
    if (party && (q.page.host().empty() || q.request.host().empty())) return false;
    if ((r.include_count | r.exclude_count) != 0 && !domains_match(r, q)) return false;
    if (plain_host ? !host_matches(r, q.request, host_hash) : !pattern_matches(r, q.request)) {
      return false;
    }
    if (party) return ((r.flags & image::kThirdParty) != 0) == is_third_party(q);
    return true;
  }

  // A plain host rule matches where the request host or a parent is its host: that host is
  // followed by ":/?#" or the end, all of which "^" takes. Known from the hashes, so the image
  // keeps no pattern for it.
  static bool host_matches(const image::Rule& r, Address& a, const std::uint64_t* host_hash) {
    if (host_hash != nullptr && *host_hash == r.quick_test) return true;
    const HostSuffixes& s = a.suffixes();
    return std::find(s.hashes, s.hashes + s.count, r.quick_test) != s.hashes + s.count;
  }

  bool domains_match(const image::Rule& r, Query& q) const {
    if (q.page.host().empty()) return r.include_count == 0;
    const HostSuffixes& s = q.page.suffixes();
    // A suffix in no list can be neither an include nor an exclude of this rule.
    for (std::uint32_t left = listed_suffixes(q); left != 0; left &= left - 1) {
      auto i = static_cast<std::size_t>(std::countr_zero(left));
      if (has_domain(r.domains_begin + r.include_count, r.exclude_count, s.hashes[i])) return false;
      if (has_domain(r.domains_begin, r.include_count, s.hashes[i])) return true;
    }
    return r.include_count == 0;
  }

  std::uint32_t listed_suffixes(Query& q) const {
    if (!q.memo.listed.known) {
      const HostSuffixes& s = q.page.suffixes();
      for (std::size_t i = 0; i < s.count; ++i) {
        const image::Range& filter = e_.header_.domain_filter;
        if (in_key_filter(e_.image_.data() + filter.offset, filter.count,
                          image::domain_key(s.hashes[i]))) {
          q.memo.listed.bits |= std::uint32_t{1} << i;
        }
      }
      q.memo.listed.known = true;
    }
    return q.memo.listed.bits;
  }

  // Binary search in a sorted run of domain hashes.
  bool has_domain(std::uint32_t begin, std::uint32_t count, std::uint64_t hash) const {
    while (count > 0) {
      std::uint32_t half = count / 2;
      auto mid = image::read_at<std::uint64_t>(
          e_.image_, e_.header_.domains.offset + (begin + half) * sizeof(std::uint64_t));
      if (mid == hash) return true;
      if (mid < hash) {
        begin += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    return false;
  }

  bool pattern_matches(const image::Rule& r, Address& a) const {
    if ((r.flags & image::kRegex) != 0) {
      return RE2::PartialMatch(a.url, *e_.regexes_[r.regex]);
    }
    std::string_view pattern(reinterpret_cast<const char*>(e_.image_.data()) +
                                 e_.header_.strings.offset + r.pattern_offset,
                             r.pattern_length);
    PatternAnchors anchors{(r.flags & image::kHostAnchor) != 0,
                           (r.flags & image::kStartAnchor) != 0,
                           (r.flags & image::kEndAnchor) != 0};
    if ((r.flags & image::kMatchCase) != 0) {
      return match_pattern(pattern, anchors, a.url, a.span, Compare::exact);
    }
    if (a.fits_lowered()) {
      return match_pattern(pattern, anchors, a.lowered(), a.span, Compare::exact);
    }
    return match_pattern(pattern, anchors, a.url, a.span, Compare::case_blind);
  }

  bool third_party_by_hosts(Query& q) const {
    std::string_view request = q.request.host();
    std::string_view page = q.page.host();
    if (auto known = sites_differ_by_bytes(request, page)) return *known;
    if (!q.memo.sites) {
      return registrable_domain(e_.psl_, request) != registrable_domain(e_.psl_, page);
    }
    SiteCache& sites = *q.memo.sites;
    return sites.registrable_domain(e_.psl_, request, q.request.suffixes().hashes[0]) !=
           sites.registrable_domain(e_.psl_, page, q.page.suffixes().hashes[0]);
  }

  bool is_third_party(Query& q) const {
    if (q.third_party < 0) {
      q.third_party = third_party_by_hosts(q);
    }
    return q.third_party == 1;
  }

  // The rule a solo slot stands for, as its record would read.
  static image::Rule solo_rule(const image::Slot& s) {
    image::Rule r{};
    r.quick_test = (std::uint64_t{s.ends[3]} << 48) | (std::uint64_t{s.ends[2]} << 32) | s.key;
    r.types = s.ends[0];
    r.flags = static_cast<std::uint16_t>((s.ends[1] & image::kSoloFlags) | image::kPlainHost);
    r.regex = image::kNoRegex;
    return r;
  }

  const Engine& e_;
};

bool Engine::check(const Request& request) const noexcept {
  PageMemo memo(false);
  return Matcher(*this).check(request, memo);
}

Checker::Checker(const Engine& engine) : engine_(engine), memo_(std::make_unique<PageMemo>(true)) {}
Checker::~Checker() = default;
Checker::Checker(Checker&&) noexcept = default;

bool Checker::check(const Request& request) noexcept {
  return Matcher(engine_).check(request, *memo_);
}

std::optional<Request> make_request(std::string_view url, std::string_view source_url,
                                    std::string_view type_name) {
  auto type = request_type_from_name(type_name);
  if (url.empty() || !type) return std::nullopt;
  return Request{url, source_url, *type};
}

}  // namespace qovi::filter
