#include "filter/site.h"

#include <libpsl.h>

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "filter/hashing.h"

namespace qovi::filter {

namespace {

bool is_ip_literal(std::string_view host) {
  // IPv6 keeps its brackets. A serialised domain never ends in an all-digit label (the parser
  // reads such a host as IPv4), so that label marks an IPv4 address; "cdn.x7" is a domain.
  if (host.empty() || host.front() == '[') return !host.empty();
  std::size_t dot = host.rfind('.');
  std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  return !last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos;
}

// Lowers the length bytes at text in place, which has room to read 16 bytes past them, and sets
// bit i of dots for each "." at i.
void lower_finding_dots(char* text, std::size_t length, std::uint64_t* dots) {
#if defined(__SSE2__)
  for (std::size_t b = 0; 16 * b < length; ++b) {
    auto* at = reinterpret_cast<__m128i*>(text + 16 * b);
    __m128i v = _mm_loadu_si128(at);
    __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                  _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
    _mm_storeu_si128(at, _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
    auto found =
        static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
    dots[b / 4] |= found << (16 * (b % 4));
  }
#else
  for (std::size_t i = 0; i < length; ++i) {
    text[i] = ascii_lower(text[i]);
    if (text[i] == '.') dots[i / 64] |= std::uint64_t{1} << (i % 64);
  }
#endif
}

// For a host too long for the stack copy: each parent hashed on its own.
void suffixes_one_by_one(std::string_view host, HostSuffixes& out) {
  for (std::size_t p = 0; out.count < HostSuffixes::kMaxSuffixes;) {
    out.hashes[out.count++] = domain_hash(host.substr(p));
    std::size_t dot = host.find('.', p);
    if (dot == std::string_view::npos || dot + 1 == host.size()) return;
    p = dot + 1;
  }
}

}  // namespace

const psl_ctx_st* builtin_suffix_list() {
  return psl_builtin();
}

std::string_view registrable_domain(const psl_ctx_st* psl, std::string_view host) {
  constexpr std::size_t kBuffer = 256;
  if (psl == nullptr || is_ip_literal(host) || host.size() >= kBuffer) return host;
  char buffer[kBuffer];
  std::memcpy(buffer, host.data(), host.size());
  buffer[host.size()] = '\0';
  const char* found = psl_registrable_domain(psl, buffer);
  if (found == nullptr || *found == '\0') return host;
  return host.substr(static_cast<std::size_t>(found - buffer));
}

bool different_sites(const psl_ctx_st* psl, std::string_view a, std::string_view b) {
  if (a == b) return false;
  if (a.back() != b.back()) return true;
  return registrable_domain(psl, a) != registrable_domain(psl, b);
}

void host_suffixes(std::string_view host, HostSuffixes& out) {
  constexpr std::size_t kMax = HostSuffixes::kMaxSuffixes;
  constexpr std::size_t kLongest = 256;
  out.count = 0;
  if (host.size() > kLongest) {
    suffixes_one_by_one(host, out);
    return;
  }
  // The host lowered after eight zero bytes, so that every group of it and of its parents is one
  // read; the full groups are hashed once, each parent then adds its partial one.
  char text[8 + kLongest + 16];
  std::memset(text, 0, 8);
  std::memcpy(text + 8, host.data(), host.size());
  std::memset(text + 8 + host.size(), 0, 16);
  std::uint64_t dots[kLongest / 64] = {};
  lower_finding_dots(text + 8, host.size(), dots);
  const char* end = text + 8 + host.size();
  auto group = [end](std::size_t g) {
    std::uint64_t word;
    std::memcpy(&word, end - 8 * (g + 1), 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  };
  std::uint64_t states[kLongest / 8 + 1];
  states[0] = kDomainSeed;
  for (std::size_t g = 0; 8 * (g + 1) <= host.size(); ++g) {
    states[g + 1] = token_step(states[g], group(g));
  }
  auto add = [&](std::size_t p) {
    std::size_t length = host.size() - p;
    std::size_t g = length / 8;
    std::size_t partial = length % 8;
    std::uint64_t h = states[g];
    if (partial != 0) h = token_step(h, group(g) & (~std::uint64_t{0} << (8 * (8 - partial))));
    out.hashes[out.count++] = domain_final(h, length);
  };
  if (!host.empty()) add(0);
  for (std::size_t w = 0; w < kLongest / 64; ++w) {
    for (std::uint64_t d = dots[w]; d != 0 && out.count < kMax; d &= d - 1) {
      std::size_t at = 64 * w + static_cast<std::size_t>(std::countr_zero(d));
      if (at + 1 < host.size()) add(at + 1);
    }
  }
}

}  // namespace qovi::filter
