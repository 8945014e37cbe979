#pragma once

#include <cstdint>
#include <string_view>

namespace qovi::filter {

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// FNV-1a over the lower-cased bytes. Tokens and host keys use the 32-bit form, domain lists the
// 64-bit one (a domain hash is trusted without a string compare, so it must not collide).
constexpr std::uint32_t kFnv32Basis = 2166136261u;
constexpr std::uint32_t fnv32_step(std::uint32_t h, char c) {
  return (h ^ static_cast<std::uint8_t>(ascii_lower(c))) * 16777619u;
}
constexpr std::uint32_t token_hash(std::string_view s) {
  std::uint32_t h = kFnv32Basis;
  for (char c : s) h = fnv32_step(h, c);
  return h;
}

constexpr std::uint64_t domain_hash(std::string_view s) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : s) h = (h ^ static_cast<std::uint8_t>(ascii_lower(c))) * 1099511628211ull;
  return h;
}

}  // namespace qovi::filter
