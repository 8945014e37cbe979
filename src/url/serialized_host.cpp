#include "url/serialized_host.h"

namespace qovi::url {

namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_scheme_char(char c) {
  return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Length of the scheme before ':' or npos when the text does not start with one.
std::size_t scheme_length(std::string_view href) {
  if (href.empty() || !is_alpha(href[0])) return std::string_view::npos;
  for (std::size_t i = 1; i < href.size(); ++i) {
    if (href[i] == ':') return i;
    if (!is_scheme_char(href[i])) return std::string_view::npos;
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view serialized_host(std::string_view href) {
  std::size_t colon = scheme_length(href);
  if (colon == std::string_view::npos) return {};
  std::string_view rest = href.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return {};
  rest.remove_prefix(2);
  std::size_t end = 0;
  while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#') ++end;
  std::string_view authority = rest.substr(0, end);
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority[0] == '[') {
    std::size_t close = authority.find(']');
    return close == std::string_view::npos ? std::string_view{} : authority.substr(0, close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace qovi::url
