#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "filter/request_type.h"

namespace qovi::filter::image {

// The built engine as one flat, position-independent byte buffer: every reference is an offset
// from the start of the image or an index into one of its arrays, so a web process can map the
// bytes anywhere and query them as they are. Fields are little-endian (the host's own order; the
// image never leaves the machine) and read with memcpy, so the buffer needs no alignment.

constexpr std::uint32_t kMagic = 0x46564f51;  // "QOVF"
constexpr std::uint32_t kVersion = 28;
constexpr std::uint32_t kNoRegex = 0xffffffffu;

enum RuleFlag : std::uint16_t {
  kException = 1 << 0,
  kImportant = 1 << 1,
  kMatchCase = 1 << 2,
  kThirdParty = 1 << 3,
  kFirstParty = 1 << 4,
  kHostAnchor = 1 << 5,
  kStartAnchor = 1 << 6,
  kEndAnchor = 1 << 7,
  kRegex = 1 << 8,
  kPageDocument = 1 << 9,
  kPageGenericblock = 1 << 10,
  // The pattern is "host^", filed under its host: a request whose host is or ends with ".host"
  // matches it, known from the hashes alone; the pattern is not kept.
  kPlainHost = 1 << 11,
};

struct Rule {
  // A test before the pattern's. For kPlainHost, the domain_hash of the host: a request host or
  // parent with that hash matches. Otherwise the URL's quick bits it needs
  // (rule_quick_bits).
  std::uint64_t quick_test;
  std::uint32_t pattern_offset;  // into the string pool
  std::uint32_t pattern_length;
  std::uint32_t domains_begin;  // index into the domain hashes: includes, then excludes
  std::uint16_t include_count;
  std::uint16_t exclude_count;
  std::uint16_t types;
  std::uint16_t flags;
  std::uint32_t regex;  // index into the regex sources, or kNoRegex
};

struct Range {
  std::uint32_t offset;  // byte offset of the first element
  std::uint32_t count;
};

enum IndexId : std::uint32_t {
  kImportantBlock,
  kBlock,
  kRequestException,
  kPageException,
  kIndexCount
};

// One key of a shared table, looked up once per check for every index: its rules lie side by
// side from begin, those of index 0 first, and index i ends ends[i] rules in (a key never has
// more than kMaxKeyRules).
//
// A host whose only rule is a plain block rule without domains ("||host^", "||host^$script,
// third-party") keeps that rule in its slot instead (begin is kSoloSlot): ends[0] holds its
// types, ends[1] its flags (party and kPlainHost), ends[2] and ends[3] the upper half of the
// host's domain_hash, whose lower half is the key. Most host rules are such, and a check that
// meets one reads no rule record.
//
// Rules that a key with many of them holds as two words in a row are filed under pair_key of the
// two instead, and the slot of one of the words, which may then hold no rule, is marked in
// begin: kPairsFollow, a token key pairs with the URL's next token and a host key with the
// URL's first token after its host; kPairsPrecede, a token key pairs with the URL's token
// before it. A check looks up a pair only where a slot is so marked.
constexpr std::uint32_t kMaxKeyRules = 0xffff;
constexpr std::uint32_t kSoloSlot = 0xffffffffu;
constexpr std::uint32_t kPairsFollow = 0x80000000u;
constexpr std::uint32_t kPairsPrecede = 0x40000000u;
constexpr std::uint16_t kSoloFlags = kThirdParty | kFirstParty | kPlainHost;
struct Slot {
  std::uint32_t key;
  std::uint32_t begin;
  std::uint16_t ends[kIndexCount];
  std::uint32_t first() const { return begin & ~(kPairsFollow | kPairsPrecede); }
  std::uint32_t index_begin(std::uint32_t i) const { return first() + (i == 0 ? 0 : ends[i - 1]); }
  std::uint32_t index_end(std::uint32_t i) const { return first() + ends[i]; }
  bool solo() const { return begin == kSoloSlot; }
  bool pairs_follow() const { return !solo() && (begin & kPairsFollow) != 0; }
  bool pairs_precede() const { return !solo() && (begin & kPairsPrecede) != 0; }
  bool has_rules() const { return !solo() && ends[kIndexCount - 1] != 0; }
  // A taken slot holds rules, a solo rule or a pairs mark.
  bool empty() const { return begin == 0 && ends[kIndexCount - 1] == 0; }
};

constexpr std::uint32_t pair_key(std::uint32_t first, std::uint32_t second) {
  std::uint64_t h = ((std::uint64_t{first} << 32) | second) * 0x9e3779b97f4a7c15ull;
  return static_cast<std::uint32_t>(h >> 32);
}

// Open addressing, linear probing from a key's home (key_home) toward the end, never wrapping:
// the slots run past the homes as far as the longest run needs, then kProbeGroup empty ones.
// Beside the slots, one byte per slot: slot_tag of its key, 0 for an empty slot. A lookup
// compares kProbeGroup tags at once and reads a slot only where its tag matches.
constexpr std::uint32_t kProbeGroup = 16;
struct KeyTable {
  Range slots;          // Slot
  Range tags;           // bytes, as many as slots
  std::uint32_t homes;  // a power of two, at most slots.count - kProbeGroup; 0: no key
  // One bit per key (filter_bit), asked first: most lookups miss, and a bit test costs less than
  // comparing tags.
  Range filter;  // std::uint64_t words, a power-of-two count
};

constexpr std::uint32_t key_home(std::uint32_t key, std::uint32_t homes) {
  return key & (homes - 1);
}

// From the key's upper bits, so that keys sharing a home rarely share a tag.
constexpr std::uint8_t slot_tag(std::uint32_t key) {
  auto tag = static_cast<std::uint8_t>((key * 2654435761u) >> 24);
  return tag == 0 ? 1 : tag;
}

// The untokened rules of an index that take one request type: those without an included domain,
// then those with one, which only match on a page that some rule's domains name.
struct TypedRules {
  std::uint32_t begin;  // index into the rules
  std::uint32_t domainless;
  std::uint32_t with_domains;
};

// What each set of rules holds beside its shares of the two tables: the rules with neither a
// host nor a usable token, which every request would try, once whole for the page's own rules
// and again by the request types they take.
struct Index {
  std::uint32_t host_rules;       // how many rules it files under host keys
  std::uint32_t token_rules;      // and under token keys
  std::uint32_t untokened_begin;  // index into the rules
  std::uint32_t untokened_count;
  TypedRules typed[kRequestTypeCount];
};

struct Header {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t image_size;
  Range strings;  // bytes
  Range rules;    // Rule, in bucket order; a rule filed in two indexes is there twice
  // One rule_gate per rule, in the same order: most candidates are turned away by it alone,
  // from a few bytes each instead of a whole record.
  Range gates;                 // std::uint64_t
  std::uint32_t typed_copies;  // of those, how many only stand in Index::typed lists
  std::uint32_t solo_rules;    // rules kept in host slots instead (kSoloSlot)
  Range domains;               // std::uint64_t
  // filter_bit of domain_key of every domain hash: most pages are in no rule's domain list, and
  // their rules are then decided without reading the lists.
  Range domain_filter;  // std::uint64_t words, a power-of-two count
  Range regexes;        // Range: offset and length of each expression in the string pool
  // By host: rules starting "||host^" or "||host/", keyed by the host's domain_hash. By URL
  // token: the rest that hold a usable token.
  KeyTable hosts;
  KeyTable tokens;
  Index indexes[kIndexCount];
};

// A rule's types, then the byte a "||" pattern opens with (0 for none), then its first five
// quick bits (none for a plain host rule, whose quick_test is a hash): a request that fails any
// of them cannot match the rule. first: the pattern's first byte, 0 when it has none.
constexpr int kGateQuickBits = 40;
constexpr int kGateStartShift = 40;
constexpr int kGateTypeShift = 48;
constexpr std::uint64_t rule_gate(const Rule& r, char first) {
  bool plain = (r.flags & kPlainHost) != 0;
  std::uint64_t quick = plain ? 0 : r.quick_test & ((std::uint64_t{1} << kGateQuickBits) - 1);
  // "*" and "^" stand for more than themselves; a host holds none of them.
  bool literal = first != '*' && first != '^' && first != '\0';
  bool opens_host = !plain && (r.flags & (kHostAnchor | kRegex)) == kHostAnchor && literal;
  auto start = static_cast<std::uint8_t>(
      opens_host ? (first >= 'A' && first <= 'Z' ? first + 32 : first) : 0);
  return (std::uint64_t{r.types} << kGateTypeShift) | (std::uint64_t{start} << kGateStartShift) |
         quick;
}

// Keys are hashes already: their low bits serve as they are, without a multiplication on the
// way to every lookup.
constexpr std::uint32_t filter_bit(std::uint32_t key, std::uint32_t words) {
  return key & (words * 64 - 1);
}

// Key's bit (1 or 0) in a filter of words 64-bit words (at least one) at filter.
inline std::uint64_t filter_holds(const std::byte* filter, std::uint32_t words, std::uint32_t key) {
  std::uint32_t bit = filter_bit(key, words);
  std::uint64_t word = 0;
  std::memcpy(&word, filter + (bit / 64) * sizeof word, sizeof word);
  return (word >> (bit % 64)) & 1;
}

constexpr std::uint32_t domain_key(std::uint64_t domain_hash) {
  return static_cast<std::uint32_t>(domain_hash ^ (domain_hash >> 32));
}

template <class T>
T read_at(std::span<const std::byte> bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

}  // namespace qovi::filter::image
