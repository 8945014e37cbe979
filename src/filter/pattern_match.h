#pragma once

#include <cstddef>
#include <string_view>

namespace qovi::filter {

struct PatternAnchors {
  bool host = false;   // "||": the pattern starts at a label of the host
  bool start = false;  // "|": at the start of the URL
  bool end = false;    // trailing "|": at the end of the URL
};

// How the URL's bytes meet the pattern's: as they are (a match-case pattern, or a URL the caller
// has already lower-cased), or lower-cased one by one (a lower-cased pattern against a URL too
// long to copy).
enum class Compare : bool { exact, case_blind };

// Where the host lies in the URL; empty when the URL has none.
struct HostSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// "*" matches any run, "^" one separator character or the end of the URL.
bool match_pattern(std::string_view pattern, PatternAnchors anchors, std::string_view url,
                   HostSpan host, Compare compare);

// Not a letter, digit or one of "_-.%": what "^" stands for.
constexpr bool is_separator(char c) {
  bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.' || c == '%';
  return !word;
}

}  // namespace qovi::filter
