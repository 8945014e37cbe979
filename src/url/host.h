#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qovi::url {

enum class HostKind : std::uint8_t { domain, ipv4, ipv6, opaque, empty };

// A parsed host in its serialised form (IPv6 with brackets).
struct Host {
  HostKind kind = HostKind::empty;
  std::string text;
};

// Hosts of special URLs are domains or IP addresses; those of other URLs are opaque.
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

// UTS #46 ToASCII with the URL flags; be_strict adds hyphen, STD3 and DNS length checks.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

bool is_forbidden_host_code_point(unsigned char c);
bool is_forbidden_domain_code_point(unsigned char c);

}  // namespace qovi::url
