#include "filter/rule_options.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "filter/hashing.h"

namespace qovi::filter {

namespace {

struct TypeOption {
  std::string_view name;
  RequestType type;
};

constexpr std::array<TypeOption, 13> kTypeOptions = {{
    {"script", RequestType::script},
    {"image", RequestType::image},
    {"stylesheet", RequestType::stylesheet},
    {"xmlhttprequest", RequestType::xmlhttprequest},
    {"xhr", RequestType::xmlhttprequest},
    {"media", RequestType::media},
    {"font", RequestType::font},
    {"websocket", RequestType::websocket},
    {"ping", RequestType::ping},
    {"object", RequestType::object},
    {"other", RequestType::other},
    {"subdocument", RequestType::subdocument},
    {"document", RequestType::document},
}};

std::optional<RequestType> type_option(std::string_view name) {
  for (const auto& t : kTypeOptions) {
    if (t.name == name) return t.type;
  }
  return std::nullopt;
}

bool is_domain_char(char c) {
  // Brackets and colons for IPv6 pages ("~[::1]"); "*" (a "google.*" entity) is refused.
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' ||
         c == '[' || c == ']' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// "a.com|~b.a.com": entries lower-cased and hashed; an empty or wildcard entry fails the rule.
bool parse_domain_list(std::string_view list, RuleOptions& out) {
  while (true) {
    std::size_t bar = list.find('|');
    std::string_view entry = list.substr(0, bar);
    bool negated = !entry.empty() && entry.front() == '~';
    if (negated) entry.remove_prefix(1);
    if (entry.empty() || entry.front() == '.' || entry.back() == '.') return false;
    for (char c : entry) {
      if (!is_domain_char(ascii_lower(c))) return false;
    }
    (negated ? out.exclude_domains : out.include_domains).push_back(domain_hash(entry));
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
  std::sort(out.include_domains.begin(), out.include_domains.end());
  std::sort(out.exclude_domains.begin(), out.exclude_domains.end());
  return true;
}

bool set_flag(bool& flag, bool negated) {
  if (negated) return false;
  flag = true;
  return true;
}

// One option, already lower-cased. False when it is unknown or malformed.
bool apply_option(std::string_view option, RuleOptions& out) {
  bool negated = !option.empty() && option.front() == '~';
  std::string_view name = negated ? option.substr(1) : option;
  if (auto t = type_option(name)) {
    (negated ? out.excluded_types : out.included_types) |= type_bit(*t);
    return true;
  }
  if (name == "third-party") {
    out.party = negated ? Party::first : Party::third;
    return true;
  }
  if (name.starts_with("domain=")) return !negated && parse_domain_list(name.substr(7), out);
  if (name == "csp" || name.starts_with("csp=")) return set_flag(out.csp, negated);
  if (name == "popup") return set_flag(out.popup, negated);
  if (name == "webrtc") return set_flag(out.webrtc, negated);
  if (name == "generichide" || name == "elemhide") return set_flag(out.generichide, negated);
  if (name == "genericblock") return set_flag(out.genericblock, negated);
  if (name == "important") return set_flag(out.important, negated);
  if (name == "match-case") return set_flag(out.match_case, negated);
  // The resource name is never read: only its presence matters.
  if (name.starts_with("redirect=") && name.size() > 9) return set_flag(out.redirect, negated);
  if (name.starts_with("redirect-rule=") && name.size() > 14) {
    return set_flag(out.redirect_rule, negated);
  }
  // Only the form that serves a built-in resource; a rewrite to another address is not a block.
  if (name.starts_with("rewrite=abp-resource:") && name.size() > 21) {
    return set_flag(out.redirect, negated);
  }
  return false;
}

}  // namespace

std::optional<RuleOptions> parse_rule_options(std::string_view text) {
  RuleOptions out;
  std::string lowered;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view option = text.substr(0, comma);
    if (option.starts_with("csp=")) {
      // A policy holds commas of its own only after a ";", which no other option has; it is
      // never read, so taking the rest of the text as the policy is enough.
      lowered = "csp=";
    } else {
      lowered.assign(option);
      std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
    }
    if (!apply_option(lowered, out)) return std::nullopt;
    if (comma == std::string_view::npos || lowered == "csp=") break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

void resolve_rule_targets(RuleOptions&& o, NetworkRule& rule) {
  rule.important = o.important && !rule.exception;
  rule.match_case = o.match_case;
  rule.party = o.party;
  rule.include_domains = std::move(o.include_domains);
  rule.exclude_domains = std::move(o.exclude_domains);
  TypeMask named = o.included_types;
  bool document = (named & type_bit(RequestType::document)) != 0;
  named &= static_cast<TypeMask>(~type_bit(RequestType::document));
  // Options that name something else than a request type narrow the rule to that thing.
  bool narrowed =
      o.included_types != 0 || o.popup || o.webrtc || o.csp || o.generichide || o.genericblock;
  TypeMask base = narrowed ? named : kAllTypes;
  TypeMask types = base & static_cast<TypeMask>(~o.excluded_types);
  if (rule.exception) {
    // An exception naming a redirect lifts only the redirect: the block stands.
    if (o.redirect || o.redirect_rule) return;
    rule.types = types;
    rule.page_document = document;
    rule.page_genericblock = o.genericblock;
    return;
  }
  // A block rule that rewrites the page's policy, hides elements or only redirects what others
  // block blocks nothing here.
  bool acts_elsewhere = o.csp || o.generichide || o.genericblock || o.redirect_rule;
  rule.types = acts_elsewhere ? 0 : static_cast<TypeMask>(types & kSubresourceTypes);
}

}  // namespace qovi::filter
