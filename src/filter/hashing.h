#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qovi::filter {

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// ascii_lower over in.size() bytes into out, eight at a time: each byte of a word learns from two
// additions whether it lies in "A".."Z", and those gain the 0x20 bit.
inline void ascii_lower_copy(std::string_view in, char* out) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::size_t i = 0;
  for (; i + 8 <= in.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, in.data() + i, 8);
    std::uint64_t low7 = word & (0x7f * kOnes);
    std::uint64_t from_a = low7 + (0x80 - 'A') * kOnes;      // top bit set from "A" up
    std::uint64_t past_z = low7 + (0x80 - 'Z' - 1) * kOnes;  // top bit set past "Z"
    std::uint64_t upper = from_a & ~past_z & ~word & (0x80 * kOnes);
    word |= upper >> 2;
    std::memcpy(out + i, &word, 8);
  }
  for (; i < in.size(); ++i) out[i] = ascii_lower(in[i]);
}

// FNV-1a over the lower-cased bytes. Tokens and host keys use the 32-bit form, domain lists the
// 64-bit one (a domain hash is trusted without a string compare, so it must not collide).
constexpr std::uint32_t kFnv32Basis = 2166136261u;
constexpr std::uint32_t kFnv32Prime = 16777619u;
constexpr std::uint32_t fnv32_step(std::uint32_t h, char c) {
  return (h ^ static_cast<std::uint8_t>(ascii_lower(c))) * kFnv32Prime;
}
constexpr std::uint32_t token_hash(std::string_view s) {
  std::uint32_t h = kFnv32Basis;
  for (char c : s) h = fnv32_step(h, c);
  return h;
}

constexpr std::uint64_t kFnv64Basis = 14695981039346656037ull;
constexpr std::uint64_t fnv64_step(std::uint64_t h, char c) {
  return (h ^ static_cast<std::uint8_t>(ascii_lower(c))) * 1099511628211ull;
}
// Read from the last byte back, so that one pass from the end of a host hashes each of its
// parents on the way (host_suffixes).
constexpr std::uint64_t domain_hash(std::string_view s) {
  std::uint64_t h = kFnv64Basis;
  for (std::size_t i = s.size(); i-- > 0;) h = fnv64_step(h, s[i]);
  return h;
}

}  // namespace qovi::filter
