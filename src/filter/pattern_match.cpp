#include "filter/pattern_match.h"

#include <optional>

#include "filter/hashing.h"

namespace qovi::filter {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Each step below is built once per Compare, so the inner loops carry no case test.
template <Compare C>
bool same(char p, char u) {
  if constexpr (C == Compare::exact) {
    return p == u;
  } else {
    return p == ascii_lower(u);
  }
}

// Matches one "*"-free segment at pos; returns where it ends, kNone when it does not match.
// A "^" that ends the segment may match the end of the URL.
template <Compare C>
std::size_t match_segment_at(std::string_view seg, std::string_view url, std::size_t pos) {
  for (std::size_t i = 0; i < seg.size(); ++i) {
    char p = seg[i];
    if (pos + i >= url.size()) {
      return (p == '^' && i + 1 == seg.size()) ? pos + i : kNone;
    }
    char u = url[pos + i];
    if (p == '^') {
      if (!is_separator(u)) return kNone;
    } else if (!same<C>(p, u)) {
      return kNone;
    }
  }
  return pos + seg.size();
}

// The next place at or after from where a run without "^" stands whole inside the URL.
template <Compare C>
std::size_t find_literal(std::string_view literal, std::string_view url, std::size_t from) {
  if constexpr (C == Compare::exact) {
    return url.find(literal, from);  // memchr and memcmp underneath
  } else {
    for (std::size_t pos = from; pos < url.size() && url.size() - pos >= literal.size(); ++pos) {
      if (match_segment_at<C>(literal, url, pos) != kNone) return pos;
    }
    return kNone;
  }
}

struct Found {
  std::size_t begin;
  std::size_t end;
};

template <Compare C>
std::optional<Found> find_segment(std::string_view seg, std::string_view url, std::size_t from) {
  // Most segments open with a literal run: only the places where it stands are tried.
  std::string_view literal = seg.substr(0, seg.find('^'));
  if (!literal.empty()) {
    std::string_view rest = seg.substr(literal.size());
    for (std::size_t pos = find_literal<C>(literal, url, from); pos != kNone;
         pos = find_literal<C>(literal, url, pos + 1)) {
      std::size_t end = match_segment_at<C>(rest, url, pos + literal.size());
      if (end != kNone) return Found{pos, end};
    }
    return std::nullopt;
  }
  for (std::size_t pos = from; pos <= url.size(); ++pos) {
    std::size_t end = match_segment_at<C>(seg, url, pos);
    if (end != kNone) return Found{pos, end};
  }
  return std::nullopt;
}

// The rest of the segments after a "*", each taken at its leftmost place, which is enough since
// a later place never leaves more room to what follows.
template <Compare C>
bool match_tail(std::string_view rest, std::string_view url, std::size_t pos, bool end_anchor) {
  while (!rest.empty()) {
    std::size_t star = rest.find('*');
    std::string_view seg = rest.substr(0, star);
    if (star == kNone) {
      if (!end_anchor) return find_segment<C>(seg, url, pos).has_value();
      // The last segment must end the URL; with a final "^" it may end just before it.
      for (std::size_t back : {seg.size(), seg.size() - 1}) {
        if (back > url.size() || url.size() - back < pos) continue;
        if (match_segment_at<C>(seg, url, url.size() - back) == url.size()) return true;
        if (seg.empty() || seg.back() != '^') break;
      }
      return false;
    }
    auto found = find_segment<C>(seg, url, pos);
    if (!found) return false;
    pos = found->end;
    rest.remove_prefix(star + 1);
  }
  return !end_anchor || pos == url.size();
}

// The first segment at a fixed place, then the tail.
template <Compare C>
bool match_from(std::string_view pattern, std::size_t start, std::string_view url,
                bool end_anchor) {
  std::size_t star = pattern.find('*');
  std::string_view first = pattern.substr(0, star);
  std::size_t end = match_segment_at<C>(first, url, start);
  if (end == kNone) return false;
  if (star == kNone) return !end_anchor || end == url.size();
  return match_tail<C>(pattern.substr(star + 1), url, end, end_anchor);
}

template <Compare C>
bool match_anchored(std::string_view pattern, PatternAnchors a, std::string_view url,
                    HostSpan host) {
  if (a.start) return match_from<C>(pattern, 0, url, a.end);
  if (a.host) {
    // Every label start is tried: with an end anchor a later label may fit where an earlier did
    // not.
    for (std::size_t pos = host.begin; pos < host.end; ++pos) {
      if (pos != host.begin && url[pos - 1] != '.') continue;
      if (match_from<C>(pattern, pos, url, a.end)) return true;
    }
    return false;
  }
  return match_tail<C>(pattern, url, 0, a.end);
}

}  // namespace

bool match_pattern(std::string_view pattern, PatternAnchors anchors, std::string_view url,
                   HostSpan host, Compare compare) {
  if (compare == Compare::exact) return match_anchored<Compare::exact>(pattern, anchors, url, host);
  return match_anchored<Compare::case_blind>(pattern, anchors, url, host);
}

}  // namespace qovi::filter
