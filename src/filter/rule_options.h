#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "filter/network_rule.h"
#include "filter/request_type.h"

namespace qovi::filter {

// The "$..." part of a network rule, read but not yet resolved into what the rule acts on.
struct RuleOptions {
  TypeMask included_types = 0;  // includes the document and subdocument bits when named
  TypeMask excluded_types = 0;
  bool popup = false;
  bool webrtc = false;
  bool csp = false;
  bool generichide = false;  // also elemhide: both only steer cosmetic filtering
  bool genericblock = false;
  bool important = false;
  bool match_case = false;
  // redirect= or rewrite=abp-resource: the request is blocked; what would replace it is ignored.
  bool redirect = false;
  // redirect-rule=: replaces a request only when another rule blocks it, so it blocks nothing.
  bool redirect_rule = false;
  Party party = Party::any;
  std::vector<std::uint64_t> include_domains;
  std::vector<std::uint64_t> exclude_domains;
};

// nullopt when an option is unknown or malformed: the caller drops the whole rule.
std::optional<RuleOptions> parse_rule_options(std::string_view text);

// Fills rule.types and the page flags from the options, by the rules in engine.h; the domain
// lists move into the rule.
void resolve_rule_targets(RuleOptions&& options, NetworkRule& rule);

}  // namespace qovi::filter
