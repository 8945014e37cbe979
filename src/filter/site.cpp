#include "filter/site.h"

#include <libpsl.h>

#include <bit>
#include <cstring>

#include "filter/hashing.h"

namespace qovi::filter {

namespace {

constexpr std::size_t kLongestInPlace = 256;

bool is_ip_literal(std::string_view host) {
  // IPv6 keeps its brackets. A serialised domain never ends in an all-digit label (the parser
  // reads such a host as IPv4), so that label marks an IPv4 address; "cdn.x7" is a domain.
  if (host.empty() || host.front() == '[') return !host.empty();
  std::size_t dot = host.rfind('.');
  std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  return !last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos;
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

// Group g of a host ending at end (see domain_group), lowered unless the host is known to be
// lower case, and holding whatever lies before the host in its last group.
template <bool kLower>
std::uint64_t group_at(const char* end, std::size_t g) {
  std::uint64_t word;
  std::memcpy(&word, end - 8 * (g + 1), 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return kLower ? ascii_lower_word(word) : word;
}

// The suffixes of the n bytes (1..kLongestInPlace) that end at end, read where they lie, from
// the bitmap of their dots. The groups reach up to seven bytes before the host, which must be
// readable. The full groups are hashed once; each name then adds its partial one.
template <bool kLower>
void suffixes_from_dots(const char* end, std::size_t n, const std::uint64_t* dots,
                        HostSuffixes& out) {
  const std::size_t groups = (n + 7) / 8;
  std::uint64_t words[kLongestInPlace / 8];
  std::uint64_t states[kLongestInPlace / 8 + 1];
  std::uint64_t h = kDomainSeed;
  for (std::size_t g = 0; g + 1 < groups; ++g) {
    states[g] = h;
    words[g] = group_at<kLower>(end, g);
    h = domain_step(h, words[g]);
  }
  // The bytes before the host are none of it.
  states[groups - 1] = h;
  words[groups - 1] =
      group_at<kLower>(end, groups - 1) & (~std::uint64_t{0} << (8 * (8 * groups - n)));
  out.hashes[0] = domain_final(domain_step(h, words[groups - 1]), n);
  std::size_t count = 1;
  for (std::size_t w = 0; 64 * w < n && count < HostSuffixes::kMaxSuffixes; ++w) {
    for (std::uint64_t d = dots[w]; d != 0 && count < HostSuffixes::kMaxSuffixes; d &= d - 1) {
      std::size_t length = n - 1 - (64 * w + static_cast<std::size_t>(std::countr_zero(d)));
      if (length == 0) break;  // a trailing dot opens no name
      std::size_t g = length / 8;
      std::size_t partial = length % 8;
      std::uint64_t name = states[g];
      if (partial != 0)
        name = domain_step(name, words[g] & (~std::uint64_t{0} << (64 - 8 * partial)));
      out.hashes[count++] = domain_final(name, length);
    }
  }
  out.count = count;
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

std::optional<bool> sites_differ_by_bytes(std::string_view a, std::string_view b) {
  if (a == b) return false;
  if (a.back() != b.back()) return true;
  return std::nullopt;
}

std::string_view SiteCache::registrable_domain(const psl_ctx_st* psl, std::string_view host,
                                               std::uint64_t hash) {
  std::size_t entry = hash % kEntries;
  // The length is checked too: hosts a page names could be made to share a hash, and a longer
  // answer would reach before the host.
  if (hash != 0 && hashes_[entry] == hash && lengths_[entry] <= host.size()) {
    return host.substr(host.size() - lengths_[entry]);
  }
  std::string_view found = filter::registrable_domain(psl, host);
  if (hash != 0 && found.size() <= UINT16_MAX) {  // a longer host is its own, uncut answer
    hashes_[entry] = hash;
    lengths_[entry] = static_cast<std::uint16_t>(found.size());
  }
  return found;
}

void host_suffixes(std::string_view host, HostSuffixes& out) {
  host_suffixes(host, host, out);
}

void host_suffixes(std::string_view text, std::string_view host, HostSuffixes& out) {
  out.count = 0;
  if (host.empty()) return;
  if (host.size() > kLongestInPlace) {
    suffixes_one_by_one(host, out);
    return;
  }
  std::uint64_t dots[kLongestInPlace / 64] = {};
  for (std::size_t p = host.find('.'); p != std::string_view::npos; p = host.find('.', p + 1)) {
    dots[p / 64] |= std::uint64_t{1} << (p % 64);
  }
  if (host.data() - text.data() >= 7) {
    suffixes_from_dots<true>(host.data() + host.size(), host.size(), dots, out);
    return;
  }
  // A copy after eight readable bytes.
  char copy[8 + kLongestInPlace];
  std::memset(copy, 0, 8);
  std::memcpy(copy + 8, host.data(), host.size());
  suffixes_from_dots<true>(copy + 8 + host.size(), host.size(), dots, out);
}

void short_host_suffixes(std::string_view host, std::uint64_t dots, HostSuffixes& out) {
  out.count = 0;
  if (!host.empty()) suffixes_from_dots<false>(host.data() + host.size(), host.size(), &dots, out);
}

}  // namespace qovi::filter
