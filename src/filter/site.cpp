#include "filter/site.h"

#include <libpsl.h>

#include <cstring>

#include "filter/hashing.h"

namespace qovi::filter {

namespace {

bool is_ip_literal(std::string_view host) {
  // A serialised host ending in a digit is an IPv4 address; IPv6 keeps its brackets.
  return !host.empty() && (host.front() == '[' || (host.back() >= '0' && host.back() <= '9'));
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
  if (found == nullptr) return host;
  return host.substr(static_cast<std::size_t>(found - buffer));
}

void host_suffixes(std::string_view host, HostSuffixes& out) {
  out.count = 0;
  while (!host.empty() && out.count < HostSuffixes::kMaxSuffixes) {
    out.hashes[out.count++] = domain_hash(host);
    std::size_t dot = host.find('.');
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
}

}  // namespace qovi::filter
