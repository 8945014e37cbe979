#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/percent_encode.h"

namespace qovi::url {

// Encodes UTF-8 text in a legacy encoding (an Encoding-standard name such as "shift_jis"),
// then percent-encodes the bytes in the set; characters the encoding lacks become "&#N;"
// (percent-encoded). nullopt when the encoding is unknown.
std::optional<std::string> percent_encode_after_encoding(std::string_view encoding,
                                                         std::string_view text, EncodeSet set,
                                                         bool space_as_plus = false);

}  // namespace qovi::url
