#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qovi::url {

// The percent-encode sets of the URL standard, from the smallest to the widest.
enum class EncodeSet : std::uint8_t {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends bytes to out, percent-encoding those in the set ("%XX", uppercase hex). Bytes of
// UTF-8 sequences are all in every set, so encoding the bytes is UTF-8 percent-encoding.
void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set,
                           bool space_as_plus = false);
std::string percent_encode(std::string_view bytes, EncodeSet set, bool space_as_plus = false);

// "%XX" with two hex digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view input);

// The text with each ill-formed UTF-8 subsequence replaced by U+FFFD, as a UTF-8 decoder does.
std::string utf8_replace_invalid(std::string_view bytes);

}  // namespace qovi::url
