#pragma once

#include <re2/re2.h>

#include <memory>
#include <string_view>

#include "filter/network_rule.h"
#include "filter/text_pool.h"

namespace qovi::filter {

enum class LineKind : std::uint8_t { network, cosmetic, rejected };

struct ParsedLine {
  LineKind kind = LineKind::rejected;
  NetworkRule rule;            // meaningful for LineKind::network only
  std::unique_ptr<RE2> regex;  // the expression of a regex rule, compiled once to check it
  TextPool text;               // the pattern, unless a pool was given
};

// One list line: a network rule, a cosmetic rule, or a rejection (comment, header, blank line,
// malformed rule, unknown option). A rejected line is dropped whole, never read more widely.
ParsedLine parse_line(std::string_view line);
// The same with the pattern text in `pool`, which must outlive the rule.
ParsedLine parse_line(std::string_view line, TextPool& pool);

}  // namespace qovi::filter
