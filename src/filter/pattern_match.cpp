#include "filter/pattern_match.h"

#include <optional>

#include "filter/hashing.h"

namespace qovi::filter {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool char_matches(char p, char u, bool match_case) {
  return p == (match_case ? u : ascii_lower(u));
}

// Matches one "*"-free segment at pos; returns where it ends, kNone when it does not match.
// A "^" that ends the segment may match the end of the URL.
std::size_t match_segment_at(std::string_view seg, std::string_view url, std::size_t pos,
                             bool match_case) {
  for (std::size_t i = 0; i < seg.size(); ++i) {
    char p = seg[i];
    if (pos + i >= url.size()) {
      return (p == '^' && i + 1 == seg.size()) ? pos + i : kNone;
    }
    char u = url[pos + i];
    if (p == '^') {
      if (!is_separator(u)) return kNone;
    } else if (!char_matches(p, u, match_case)) {
      return kNone;
    }
  }
  return pos + seg.size();
}

struct Found {
  std::size_t begin;
  std::size_t end;
};

std::optional<Found> find_segment(std::string_view seg, std::string_view url, std::size_t from,
                                  bool match_case) {
  // Most segments start with a literal: skip to the places where it stands before trying.
  if (!seg.empty() && seg.front() != '^') {
    char first = seg.front();
    for (std::size_t pos = from; pos < url.size(); ++pos) {
      if (!char_matches(first, url[pos], match_case)) continue;
      std::size_t end = match_segment_at(seg, url, pos, match_case);
      if (end != kNone) return Found{pos, end};
    }
    return std::nullopt;
  }
  for (std::size_t pos = from; pos <= url.size(); ++pos) {
    std::size_t end = match_segment_at(seg, url, pos, match_case);
    if (end != kNone) return Found{pos, end};
  }
  return std::nullopt;
}

// The rest of the segments after a "*", each taken at its leftmost place, which is enough since
// a later place never leaves more room to what follows.
bool match_tail(std::string_view rest, std::string_view url, std::size_t pos, bool end_anchor,
                bool match_case) {
  while (!rest.empty()) {
    std::size_t star = rest.find('*');
    std::string_view seg = rest.substr(0, star);
    if (star == kNone) {
      if (!end_anchor) return find_segment(seg, url, pos, match_case).has_value();
      // The last segment must end the URL; with a final "^" it may end just before it.
      for (std::size_t back : {seg.size(), seg.size() - 1}) {
        if (back > url.size() || url.size() - back < pos) continue;
        if (match_segment_at(seg, url, url.size() - back, match_case) == url.size()) return true;
        if (seg.empty() || seg.back() != '^') break;
      }
      return false;
    }
    auto found = find_segment(seg, url, pos, match_case);
    if (!found) return false;
    pos = found->end;
    rest.remove_prefix(star + 1);
  }
  return !end_anchor || pos == url.size();
}

// The first segment at a fixed place, then the tail.
bool match_from(std::string_view pattern, std::size_t start, std::string_view url, bool end_anchor,
                bool match_case) {
  std::size_t star = pattern.find('*');
  std::string_view first = pattern.substr(0, star);
  std::size_t end = match_segment_at(first, url, start, match_case);
  if (end == kNone) return false;
  if (star == kNone) return !end_anchor || end == url.size();
  return match_tail(pattern.substr(star + 1), url, end, end_anchor, match_case);
}

}  // namespace

bool match_pattern(std::string_view pattern, PatternAnchors a, std::string_view url,
                   HostSpan host) {
  if (a.start) return match_from(pattern, 0, url, a.end, a.match_case);
  if (a.host) {
    // Every label start is tried: with an end anchor a later label may fit where an earlier did
    // not.
    for (std::size_t pos = host.begin; pos < host.end; ++pos) {
      if (pos != host.begin && url[pos - 1] != '.') continue;
      if (match_from(pattern, pos, url, a.end, a.match_case)) return true;
    }
    return false;
  }
  return match_tail(pattern, url, 0, a.end, a.match_case);
}

}  // namespace qovi::filter
