#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace qovi::url {

enum class ParserState : std::uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// The basic URL parser. With a state override it edits url in place (the setters) and may
// leave a partial change behind on failure, as the setters require.
class UrlParser {
 public:
  // On failure, the reason goes to failure when given.
  static bool run(std::string_view input, const Url* base, Url& url,
                  std::optional<ParserState> state_override, std::string* failure = nullptr);
};

}  // namespace qovi::url
