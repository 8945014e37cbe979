#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct psl_ctx_st;

namespace qovi::filter {

// The public suffix list compiled into libpsl; no file is read and nothing is owned.
const psl_ctx_st* builtin_suffix_list();

// The registrable domain of a lower-case host ("a.b.example.co.uk" -> "example.co.uk"). An IP
// literal, a public suffix itself or a host too long for the stack buffer is its own site.
// Returns a non-empty tail of a non-empty host; never allocates.
std::string_view registrable_domain(const psl_ctx_st* psl, std::string_view host);

// Whether two non-empty hosts have different registrable domains, where their bytes alone tell:
// equal hosts are one site, and hosts that end in different bytes have registrable domains that
// do too. Most pairs are told apart so.
std::optional<bool> sites_differ_by_bytes(std::string_view a, std::string_view b);

// The registrable domains of hosts met lately, each by its host's domain hash, which the engine
// trusts as it trusts them in domain lists: asking the suffix list takes thousands of
// instructions, and a page's requests go to the same few hosts.
class SiteCache {
 public:
  // registrable_domain(psl, host), for a host whose domain_hash is hash.
  std::string_view registrable_domain(const psl_ctx_st* psl, std::string_view host,
                                      std::uint64_t hash);

 private:
  static constexpr std::size_t kEntries = 64;
  std::uint64_t hashes_[kEntries] = {};  // 0: none; a host hashing to 0 is never kept
  std::uint16_t lengths_[kEntries] = {};
};

// Hashes (domain_hash) of the host and each parent, most specific first: "a.b.c" gives
// "a.b.c", "b.c", "c". At most kMaxSuffixes are kept; deeper hosts lose their outermost parents
// only if they have more labels than that, which no real host has.
struct HostSuffixes {
  static constexpr std::size_t kMaxSuffixes = 32;
  std::uint64_t hashes[kMaxSuffixes];
  std::size_t count = 0;
};
void host_suffixes(std::string_view host, HostSuffixes& out);
// The same for a host that lies inside text (a URL), read where it lies: the seven bytes before
// the host are read too, so a host fewer than seven bytes into text is copied first.
void host_suffixes(std::string_view text, std::string_view host, HostSuffixes& out);
// The same for a lower-case host of at most 64 bytes, at least seven bytes into its URL, whose
// dots are known (bit i: host[i] is a '.'), as read_host gives them.
void short_host_suffixes(std::string_view host, std::uint64_t dots, HostSuffixes& out);

}  // namespace qovi::filter
