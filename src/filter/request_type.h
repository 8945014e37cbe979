#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qovi::filter {

// The kinds of request the web process can tell apart. Each is one bit of a rule's type mask.
enum class RequestType : std::uint8_t {
  other,
  script,
  image,
  stylesheet,
  xmlhttprequest,
  media,
  font,
  websocket,
  ping,
  object,
  subdocument,
  document,
};

inline constexpr std::size_t kRequestTypeCount = 12;

using TypeMask = std::uint16_t;

constexpr TypeMask type_bit(RequestType t) {
  return static_cast<TypeMask>(1u << static_cast<unsigned>(t));
}

// Every type a rule without type options applies to: frames and pages are never blocked here.
constexpr TypeMask kAllTypes = static_cast<TypeMask>((1u << 12) - 1);
constexpr TypeMask kFrameTypes =
    type_bit(RequestType::subdocument) | type_bit(RequestType::document);
constexpr TypeMask kSubresourceTypes = kAllTypes & static_cast<TypeMask>(~kFrameTypes);

// "script", "xmlhttprequest", ... as the web process names them; nullopt for an unknown name.
std::optional<RequestType> request_type_from_name(std::string_view name);
std::string_view request_type_name(RequestType t);

}  // namespace qovi::filter
