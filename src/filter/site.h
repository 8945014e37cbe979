#pragma once

#include <cstdint>
#include <string_view>

struct psl_ctx_st;

namespace qovi::filter {

// The public suffix list compiled into libpsl; no file is read and nothing is owned.
const psl_ctx_st* builtin_suffix_list();

// The registrable domain of a lower-case host ("a.b.example.co.uk" -> "example.co.uk"). An IP
// literal, a public suffix itself or a host too long for the stack buffer is its own site.
// Returns a view into host; never allocates.
std::string_view registrable_domain(const psl_ctx_st* psl, std::string_view host);

// Hashes (domain_hash) of the host and each parent, most specific first: "a.b.c" gives
// "a.b.c", "b.c", "c". At most kMaxSuffixes are kept; deeper hosts lose their outermost parents
// only if they have more labels than that, which no real host has.
struct HostSuffixes {
  static constexpr std::size_t kMaxSuffixes = 32;
  std::uint64_t hashes[kMaxSuffixes];
  std::size_t count = 0;
};
void host_suffixes(std::string_view host, HostSuffixes& out);

}  // namespace qovi::filter
