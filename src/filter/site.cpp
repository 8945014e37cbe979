#include "filter/site.h"

#include <libpsl.h>

#include <cstring>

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
  // Walking back from the end meets the parents outermost first; a ring keeps the most specific
  // kMaxSuffixes, handed out most specific first.
  constexpr std::size_t kMax = HostSuffixes::kMaxSuffixes;
  std::uint64_t ring[kMax];
  std::size_t found = 0;
  std::uint64_t h = kFnv64Basis;
  for (std::size_t i = host.size(); i-- > 0;) {
    h = fnv64_step(h, host[i]);
    if (i == 0 || host[i - 1] == '.') ring[found++ % kMax] = h;
  }
  out.count = found < kMax ? found : kMax;
  for (std::size_t k = 0; k < out.count; ++k) out.hashes[k] = ring[(found - 1 - k) % kMax];
}

}  // namespace qovi::filter
