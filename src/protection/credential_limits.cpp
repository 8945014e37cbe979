#include "protection/credential_limits.h"

#include <cstddef>

namespace qovi {
namespace {

constexpr size_t kMaxSecretUnits = 1280;

// Code points of four UTF-8 bytes take two UTF-16 units.
size_t utf16_units(std::string_view text) {
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;
  }
  return units;
}

}  // namespace

Status check_secret_size(std::string_view secret) {
  if (utf16_units(secret) <= kMaxSecretUnits) return {};
  return Error{"Attribute 'password' is longer than platform limit of 2560 chars"};
}

}  // namespace qovi
