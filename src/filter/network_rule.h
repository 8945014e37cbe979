#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "filter/request_type.h"

namespace qovi::filter {

enum class Party : std::uint8_t { any, third, first };

// One network rule as the line parser leaves it, before the build step lays it out in the image.
struct NetworkRule {
  // Lower-cased unless match_case; for a regex rule, the expression between the slashes. The
  // text lies in the TextPool of whoever parsed the rule (a FilterSet, a ParsedLine).
  std::string_view pattern;
  bool regex = false;
  bool host_anchor = false;   // "||"
  bool start_anchor = false;  // leading "|"
  bool end_anchor = false;    // trailing "|"
  bool match_case = false;
  bool exception = false;  // "@@"
  bool important = false;
  Party party = Party::any;
  // Request types the rule blocks or excepts; never a frame type for a block rule.
  TypeMask types = 0;
  // Exception rules that act on the page: "$document" excepts every request of a matching page,
  // "$genericblock" lifts the rules without an included domain there.
  bool page_document = false;
  bool page_genericblock = false;
  // For a regex rule kept in a FilterSet: where its compiled expression is there.
  std::uint32_t compiled = kNotCompiled;
  static constexpr std::uint32_t kNotCompiled = 0xffffffffu;
  // Hashes of the domain= entries (see domain_hash), sorted.
  std::vector<std::uint64_t> include_domains;
  std::vector<std::uint64_t> exclude_domains;

  // Parsed and valid, but it only acts outside the network check (popup, csp=, frames...).
  bool inert() const { return types == 0 && !page_document && !page_genericblock; }
};

}  // namespace qovi::filter
