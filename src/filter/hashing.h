#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace qovi::filter {

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// ascii_lower on each byte of a word: each byte learns from two additions whether it lies in
// "A".."Z", and those gain the 0x20 bit.
constexpr std::uint64_t ascii_lower_word(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::uint64_t low7 = word & (0x7f * kOnes);
  std::uint64_t from_a = low7 + (0x80 - 'A') * kOnes;      // top bit set from "A" up
  std::uint64_t past_z = low7 + (0x80 - 'Z' - 1) * kOnes;  // top bit set past "Z"
  std::uint64_t upper = from_a & ~past_z & ~word & (0x80 * kOnes);
  return word | (upper >> 2);
}

// ascii_lower over in.size() bytes into out, eight at a time.
inline void ascii_lower_copy(std::string_view in, char* out) {
  std::size_t i = 0;
  for (; i + 8 <= in.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, in.data() + i, 8);
    word = ascii_lower_word(word);
    std::memcpy(out + i, &word, 8);
  }
  for (; i < in.size(); ++i) out[i] = ascii_lower(in[i]);
}

// Tokens and host keys hash to 32 bits, domain lists to 64 (a domain hash is trusted without a
// string compare, so it must not collide).
//
// A token is hashed eight lower-cased bytes at a time, each group a little-endian word with zero
// padding: a token never holds a zero byte, so the words alone tell tokens apart. The first two
// groups, which hold most tokens whole, go through one wide multiplication (a shorter token's
// second is zero) and each later group through one more, so that a URL's tokens cost one
// multiplication each and no branch on their length. The seeds keep both factors non-zero: a
// token's first word has a non-zero low byte, and no token word is 0 in its low byte while
// non-zero in the next.
__extension__ typedef unsigned __int128 TokenProduct;
constexpr std::uint64_t token_mix(std::uint64_t h, std::uint64_t word) {
  std::uint64_t a = h ^ 0x243f6a8885a30800ull;
  std::uint64_t b = word ^ 0x13198a2e03707300ull;
#if defined(__x86_64__) && defined(__GNUC__)
  // GCC stages the 128-bit product through the stack; one mul leaves it in two registers.
  if (!std::is_constant_evaluated()) {
    std::uint64_t high;
    asm("mulq %3" : "=a"(a), "=d"(high) : "a"(a), "rm"(b) : "cc");
    return a ^ high;
  }
#endif
  TokenProduct p = static_cast<TokenProduct>(a) * b;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}
constexpr std::uint32_t token_key(std::uint64_t h) {
  return static_cast<std::uint32_t>(h);
}
// The step of the domain hash below: both halves of the product, so that every bit of the state
// draws on every bit of the word.
constexpr std::uint64_t domain_step(std::uint64_t h, std::uint64_t word) {
  TokenProduct p = static_cast<TokenProduct>(h ^ word) * 0x9e3779b97f4a7c15ull;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}
// Builds a token's words byte by byte: the form for rule tokens and for URLs read in place.
struct TokenHasher {
  std::uint64_t first = 0;  // group 0, once complete
  std::uint64_t h = 0;      // token_mix of groups 0 and 1, then of each later complete group
  std::uint64_t word = 0;   // the group being filled
  std::size_t length = 0;
  constexpr void add(char lowered) {
    word |= std::uint64_t{static_cast<std::uint8_t>(lowered)} << (8 * (length % 8));
    if (++length % 8 != 0) return;
    std::size_t group = length / 8 - 1;
    if (group == 0) {
      first = word;
    } else {
      h = token_mix(group == 1 ? first : h, word);
    }
    word = 0;
  }
  constexpr std::uint32_t finish() const {
    std::size_t complete = length / 8;
    bool partial = length % 8 != 0;
    if (complete >= 2) return token_key(partial ? token_mix(h, word) : h);
    if (complete == 1) return token_key(token_mix(first, partial ? word : 0));
    return token_key(token_mix(word, 0));
  }
};
constexpr std::uint32_t token_hash(std::string_view s) {
  TokenHasher t;
  for (char c : s) t.add(ascii_lower(c));
  return t.finish();
}

// Domains hash eight lower-cased bytes at a time from their end: group g is the little-endian
// word of the eight bytes that end 8 * g bytes before the end, zero where it reaches before the
// first byte, and the length goes in last. A host and each of its parents share the groups of
// their common end, so that one pass over a host hashes all its parents (host_suffixes).
constexpr std::uint64_t kDomainSeed = 0x452821e638d01377ull;
// Every name ends on a step, which has mixed all its bits already: no further mixing.
constexpr std::uint64_t domain_final(std::uint64_t h, std::size_t length) {
  return h ^ length;
}
constexpr std::uint64_t domain_group(std::string_view s, std::size_t g) {
  std::uint64_t word = 0;
  std::size_t end = s.size() - 8 * g;  // the group is s[end - 8, end), clipped at 0
  for (std::size_t k = 0; k < 8; ++k) {
    if (end + k < 8) continue;
    word |= std::uint64_t{static_cast<std::uint8_t>(ascii_lower(s[end + k - 8]))} << (8 * k);
  }
  return word;
}
inline std::uint64_t domain_hash(std::string_view s) {
  std::uint64_t h = kDomainSeed;
  std::size_t g = 0;
  for (; 8 * (g + 1) <= s.size(); ++g) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + s.size() - 8 * (g + 1), 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    h = domain_step(h, ascii_lower_word(word));
  }
  if (8 * g < s.size()) h = domain_step(h, domain_group(s, g));
  return domain_final(h, s.size());
}

}  // namespace qovi::filter
