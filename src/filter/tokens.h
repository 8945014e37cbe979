#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "filter/hashing.h"
#include "filter/network_rule.h"

namespace qovi::filter {

// A URL token is a maximal run of letters and digits: the unit the token index files rules under
// and looks URLs up by.
constexpr bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Each byte lower-cased if it belongs in a token, 0 if it ends one.
struct TokenChars {
  char fold[256] = {};
  constexpr TokenChars() {
    for (int c = 0; c < 256; ++c) {
      if (is_token_char(static_cast<char>(c))) fold[c] = ascii_lower(static_cast<char>(c));
    }
  }
};
inline constexpr TokenChars kTokenChars;

// A URL's quick bits: 256, one set for each token (its hash) and for the first kPrefixLength bytes
// of each token at least that long, plus bit 0 always. A rule needs the bits of the tokens it
// holds whole and of the runs a token starts with: a URL that lacks one cannot match.
inline constexpr std::size_t kPrefixLength = 5;
// One byte per bit, each 0 or 1: a URL sets each with a plain store, where a bit in a word would
// take a read, a change and a write that waits on the token before.
inline constexpr std::size_t kQuickBits = 256;
using QuickBits = std::uint8_t[kQuickBits];
constexpr std::uint8_t quick_bit(std::uint32_t token_hash) {
  return static_cast<std::uint8_t>(token_hash >> 24);
}
// prefix: the lower-cased bytes as a little-endian word.
constexpr std::uint8_t prefix_bit(std::uint64_t prefix) {
  return static_cast<std::uint8_t>((prefix * 0xd6e8feb86659fd93ull) >> 56);
}
constexpr std::uint64_t kPrefixMask = (std::uint64_t{1} << (8 * kPrefixLength)) - 1;

// Calls f(hash, prefix) for every token of the URL, hashed case-blind with token_hash, with its
// first kPrefixLength lowered bytes as prefix_bit takes them (0 for a shorter token), until f
// returns true.
template <class F>
void for_each_url_token(std::string_view url, F&& f) {
  TokenHasher t;
  std::uint64_t prefix = 0;
  for (char c : url) {
    char folded = kTokenChars.fold[static_cast<std::uint8_t>(c)];
    if (folded != 0) {
      t.add(folded);
      if (t.length == kPrefixLength) prefix = t.word;
    } else if (t.length != 0) {
      if (f(t.finish(), prefix)) return;
      t = TokenHasher{};
      prefix = 0;
    }
  }
  if (t.length != 0) f(t.finish(), prefix);
}

// A key filter of the token table, words 64-bit words with a key's bit where image::filter_bit
// puts it, asked by the tokenizer as it hashes; no words: every token passes.
struct TokenFilter {
  const std::byte* words = nullptr;
  std::uint32_t count = 0;
};

// The tokens of one URL in order, repeats included, gathered once per check: the matcher looks
// each up once in the shared tables, and a repeat costs less than finding it out.
struct UrlTokens {
  static constexpr std::size_t kMax = 128;
  // Room for every token of a URL lower_url_tokens reads (at most one per two bytes): it stores
  // each without a test per token, and keeps the first kMax.
  static constexpr std::size_t kRoom = 1024;
  std::uint32_t hashes[kRoom];
  std::size_t count = 0;
  bool complete = true;  // false when the URL held more tokens than kMax
  // The places in hashes of the tokens that pass the filter, in order: about one in five, and
  // the lookups skip the rest without a test each.
  std::uint8_t passing[kRoom];
  std::size_t passing_count = 0;
  QuickBits quick;  // of every token of the URL, kept or not; set by the readings below
};
void url_tokens(std::string_view url, UrlTokens& out);  // every token passing
// The same while writing the URL lower-cased to lowered, followed by kLoweredSlack zero bytes,
// in one pass; lowered holds kMaxLoweredUrl + kLoweredSlack bytes. A longer URL is read as
// url_tokens reads it and lowered is left alone.
inline constexpr std::size_t kMaxLoweredUrl = 2048;
inline constexpr std::size_t kLoweredSlack = 16;
static_assert(UrlTokens::kRoom >= (kMaxLoweredUrl + 1) / 2);
void lower_url_tokens(std::string_view url, char* lowered, UrlTokens& out, TokenFilter filter = {});

// Calls f(run, left, right) for each maximal run of token characters of a plain pattern, with
// whether a literal separator, a "^" or an anchor bounds it on that side (a "*" or an open
// pattern end does not).
template <class F>
void for_each_pattern_run(const NetworkRule& rule, F&& f) {
  std::string_view p = rule.pattern;
  for (std::size_t i = 0; i < p.size();) {
    if (!is_token_char(p[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < p.size() && is_token_char(p[j])) ++j;
    bool left = i > 0 ? p[i - 1] != '*' : (rule.start_anchor || rule.host_anchor);
    bool right = j < p.size() ? p[j] != '*' : rule.end_anchor;
    f(p.substr(i, j - i), left, right);
    i = j;
  }
}

// The tokens of a pattern that every URL it matches holds whole: runs bounded on both sides by
// a literal non-token character, a "^", or an anchor; never by "*" or an open pattern end.
// For a regex rule, the literal runs outside groups and classes that sit between two literal
// non-token characters (none when the expression has a top-level "|").
std::vector<std::string_view> pattern_tokens(const NetworkRule& rule);

// The quick bits a URL must have for the rule to match it, packed a byte each; 0 (always set)
// for the places left over. At most eight are kept, whole tokens first.
std::uint64_t rule_quick_bits(const NetworkRule& rule);

// Whether the URL has every bit of a rule's rule_quick_bits.
constexpr bool has_quick_bits(const QuickBits& quick, std::uint64_t needed) {
  for (; needed != 0; needed >>= 8) {
    if (quick[static_cast<std::uint8_t>(needed)] == 0) return false;
  }
  return true;
}

// For "||ads.example.com^..." or "||ads.example.com/...", the host the URL's host must equal or
// end with at a dot: "ads.example.com". Empty for any other pattern.
std::string_view host_key(const NetworkRule& rule);

// Tokens so common in URLs that a rule filed under them would be tried on nearly every request.
bool is_common_url_token(std::string_view token);

}  // namespace qovi::filter
