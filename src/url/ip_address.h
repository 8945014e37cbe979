#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qovi::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Whether the last dot-separated label is a number, which makes the host an IPv4 address.
bool ends_in_a_number(std::string_view host);

// Dotted IPv4 in its numeric forms: 1 to 4 parts, decimal, octal ("0…") or hex ("0x…").
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
void append_ipv4(std::string& out, std::uint32_t address);

// The text between the brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
// With its brackets, the longest run of zero pieces compressed.
void append_ipv6(std::string& out, const Ipv6Address& address);

}  // namespace qovi::url
