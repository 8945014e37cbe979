/*
 * Maps request types to names and back through one table indexed by the enum's value.
 */
#include "filter/request_type.h"

#include <array>

namespace qovi::filter {

namespace {

// Must keep the enumerators' order: "script" at index 1 is cast straight to RequestType 1.
constexpr std::array<std::string_view, 12> kNames = {
    "other", "script",    "image", "stylesheet", "xmlhttprequest", "media",
    "font",  "websocket", "ping",  "object",     "subdocument",    "document",
};

}  // namespace

// The match is exact, so "Script" or "xhr" gives nullopt.
std::optional<RequestType> request_type_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<RequestType>(i);
  }
  return std::nullopt;
}

// The index is unchecked: t must be a declared enumerator, 0 to 11.
std::string_view request_type_name(RequestType t) {
  return kNames[static_cast<std::size_t>(t)];
}

}  // namespace qovi::filter
