#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qovi::url {

// A tuple origin (scheme, host, port) or an opaque one. Each opaque origin is minted fresh
// by Url::origin(), so no two of them are ever the same origin.
class Origin {
 public:
  static Origin opaque() { return Origin{}; }
  static Origin tuple(std::string scheme, std::string host, std::optional<std::uint16_t> port);

  bool is_opaque() const { return opaque_; }
  std::string_view scheme() const { return scheme_; }
  std::string_view host() const { return host_; }
  std::optional<std::uint16_t> port() const { return port_; }
  // "scheme://host[:port]", or "null" for an opaque origin.
  std::string serialize() const;

 private:
  Origin() = default;
  bool opaque_ = true;
  std::string scheme_;
  std::string host_;
  std::optional<std::uint16_t> port_;
};

// Tuple origins compare by value; an opaque origin is same-origin with nothing.
bool same_origin(const Origin& a, const Origin& b);

}  // namespace qovi::url
