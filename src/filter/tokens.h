#pragma once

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

// Calls f(hash) for every token of the URL, hashed case-blind with token_hash, until f returns
// true.
template <class F>
void for_each_url_token(std::string_view url, F&& f) {
  TokenHasher t;
  for (char c : url) {
    char folded = kTokenChars.fold[static_cast<std::uint8_t>(c)];
    if (folded != 0) {
      t.add(folded);
    } else if (t.length != 0) {
      if (f(t.finish())) return;
      t = TokenHasher{};
    }
  }
  if (t.length != 0) f(t.finish());
}

// One of 64 bits per token hash, from its best-mixed high bits: a rule keeps the bits of all its
// tokens and a URL those of all it holds, so a rule with a bit the URL lacks cannot match it.
constexpr std::uint64_t token_bit(std::uint32_t hash) {
  return std::uint64_t{1} << (hash >> 26);
}

// The tokens of one URL in order, repeats included, gathered once per check: the matcher looks
// each up once in the shared tables, and a repeat costs less than finding it out.
struct UrlTokens {
  static constexpr std::size_t kMax = 128;
  std::uint32_t hashes[kMax];
  std::size_t count = 0;
  bool complete = true;    // false when the URL held more tokens than kMax
  std::uint64_t mask = 0;  // token_bit of every token of the URL, kept or not
};
void url_tokens(std::string_view url, UrlTokens& out);
// The same from a lower-cased copy followed by at least eight readable bytes, a word at a time;
// a URL longer than kMaxLoweredUrl is read as url_tokens reads it.
inline constexpr std::size_t kMaxLoweredUrl = 2048;
void lowered_url_tokens(std::string_view lowered, UrlTokens& out);

// The tokens of a pattern that every URL it matches holds whole: runs bounded on both sides by
// a literal non-token character, a "^", or an anchor; never by "*" or an open pattern end.
// For a regex rule, the literal runs outside groups and classes that sit between two literal
// non-token characters (none when the expression has a top-level "|").
std::vector<std::string_view> pattern_tokens(const NetworkRule& rule);

// For "||ads.example.com^..." or "||ads.example.com/...", the host the URL's host must equal or
// end with at a dot: "ads.example.com". Empty for any other pattern.
std::string_view host_key(const NetworkRule& rule);

// Tokens so common in URLs that a rule filed under them would be tried on nearly every request.
bool is_common_url_token(std::string_view token);

}  // namespace qovi::filter
