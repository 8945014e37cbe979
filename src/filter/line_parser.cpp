/*
 * Turns one line of a filter list into a network rule, a cosmetic marker or a rejection.
 * parse_line trims the line, sorts out comments and cosmetic rules, strips "@@", parses the
 * options, reads the pattern with its anchors, and finally resolves the options into the rule.
 * Options come before the pattern because match_case decides how the pattern is stored or
 * compiled. The result starts as rejected and becomes network at the very end, so an early return
 * may leave a half-filled rule behind.
 */
#include "filter/line_parser.h"

#include <re2/re2.h>

#include <cstring>
#include <utility>

#include "filter/hashing.h"
#include "filter/regex_options.h"
#include "filter/rule_options.h"

namespace qovi::filter {

namespace {

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// "example.com##.ad", "#@#", "#?#", "#$#", "#%#" and their "@" forms. The part before the marker
// is a domain list ("google.*" included), which never holds "/", "|", "^" or "$".
bool is_cosmetic(std::string_view line) {
  std::size_t hash = line.find('#');
  while (hash != std::string_view::npos) {
    std::string_view domains = line.substr(0, hash);
    if (domains.find_first_of("/|\"!^$") != std::string_view::npos) return false;
    std::string_view rest = line.substr(hash + 1);
    if (!rest.empty() && rest.front() == '@') rest.remove_prefix(1);
    if (!rest.empty() && (rest.front() == '?' || rest.front() == '$' || rest.front() == '%')) {
      rest.remove_prefix(1);
    }
    // Text must follow the marker, so a bare "example.com##" is not cosmetic. In
    // "example.com#@#.ad" the rest is "@#.ad"; dropping the "@" leaves "#.ad", which passes.
    if (rest.size() > 1 && rest.front() == '#') return true;
    hash = line.find('#', hash + 1);
  }
  return false;
}

bool is_regex_pattern(std::string_view p) {
  return p.size() >= 3 && p.front() == '/' && p.back() == '/';
}

// Splits "pattern$options"; a regex ending the line keeps its own "$".
std::pair<std::string_view, std::string_view> split_options(std::string_view body) {
  // "/ads$/" stays whole here, while "/ads$/$script" does not end in "/" and is cut at its last
  // "$".
  if (is_regex_pattern(body)) return {body, {}};
  // memrchr reads a word at a time where rfind reads a byte: most lines hold no "$" at all.
  const void* dollar = body.empty() ? nullptr : ::memrchr(body.data(), '$', body.size());
  if (dollar == nullptr) return {body, {}};
  auto at = static_cast<std::size_t>(static_cast<const char*>(dollar) - body.data());
  return {body.substr(0, at), body.substr(at + 1)};
}

std::string_view keep(std::string_view p, TextPool& pool) {
  char* at = pool.take(p.size());
  std::copy(p.begin(), p.end(), at);
  return {at, p.size()};
}

bool set_pattern(std::string_view p, NetworkRule& rule, std::unique_ptr<RE2>& compiled,
                 TextPool& pool) {
  if (is_regex_pattern(p)) {
    rule.regex = true;
    // Kept as written even without match_case: lower-casing would turn "\D" into "\d". Case is
    // left to the regex options.
    rule.pattern = keep(p.substr(1, p.size() - 2), pool);
    compiled = std::make_unique<RE2>(rule.pattern, regex_options(rule.match_case));
    return compiled->ok();
  }
  if (p.starts_with("||")) {
    rule.host_anchor = true;
    p.remove_prefix(2);
    // Refuses "||" with nothing after it, and "|||x".
    if (p.empty() || p.front() == '|') return false;
  } else if (p.starts_with("|")) {
    rule.start_anchor = true;
    p.remove_prefix(1);
  }
  if (p.ends_with("|")) {
    rule.end_anchor = true;
    p.remove_suffix(1);
  }
  // A leading or trailing "*" widens nothing and only hides the anchor next to it.
  if (p.starts_with("*")) rule.start_anchor = rule.host_anchor = false;
  // The anchors have to be cleared while the stars are still there to see: "||*ads*|" sets both,
  // loses both here, and ends as a plain "ads".
  if (p.ends_with("*")) rule.end_anchor = false;
  while (p.starts_with("*")) p.remove_prefix(1);
  while (p.ends_with("*")) p.remove_suffix(1);
  // A "|" anchors only at an end; inside the pattern it is the character itself ("/addyn|*|").
  if (rule.match_case) {
    rule.pattern = keep(p, pool);
  } else {
    char* at = pool.take(p.size());
    ascii_lower_copy(p, at);
    rule.pattern = {at, p.size()};
  }
  return true;
}

}  // namespace

ParsedLine parse_line(std::string_view line) {
  TextPool text;
  ParsedLine parsed = parse_line(line, text);
  // The pattern is a view into the pool, so the pool goes along with the result.
  parsed.text = std::move(text);
  return parsed;
}

ParsedLine parse_line(std::string_view line, TextPool& pool) {
  ParsedLine out;
  line = trim(line);
  if (line.empty() || line.front() == '!' || line.front() == '[') return out;
  if (is_cosmetic(line)) {
    out.kind = LineKind::cosmetic;
    return out;
  }
  NetworkRule& rule = out.rule;
  if (line.starts_with("@@")) {
    rule.exception = true;
    line.remove_prefix(2);
  }
  auto [pattern, option_text] = split_options(line);
  RuleOptions options;
  if (pattern.size() != line.size()) {
    auto parsed = parse_rule_options(option_text);
    if (!parsed) return out;
    options = std::move(*parsed);
  }
  rule.match_case = options.match_case;
  // Rejects a lone "@@" or "$", which would match everything; "$script" has no pattern either but
  // goes on, as its options narrow it.
  if (pattern.empty() && option_text.empty()) return out;
  if (!set_pattern(pattern, rule, out.regex, pool)) {
    // A rejected line hands back no expression, not even the one that failed to compile.
    out.regex.reset();
    return out;
  }
  resolve_rule_targets(std::move(options), rule);
  out.kind = LineKind::network;
  return out;
}

}  // namespace qovi::filter
