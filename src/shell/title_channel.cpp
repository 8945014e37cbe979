#include "shell/title_channel.h"

#include <array>
#include <charconv>
#include <optional>

#include "url/form_urlencoded.h"
#include "url/url.h"

namespace qovi {
namespace {

namespace tm = title_message;

// A tag counts when its first occurrence starts at byte 0 to 4.
std::optional<size_t> tag_end(std::string_view title, std::string_view tag) {
  size_t at = title.find(tag);
  if (at == std::string_view::npos || at > 4) return std::nullopt;
  return at + tag.size();
}

// The payload from the first key after the tag, read as a query under a placeholder address.
std::optional<url::QueryPairs> query_payload(std::string_view title, size_t after_tag,
                                             std::string_view key) {
  size_t at = title.find(key, after_tag);
  if (at == std::string_view::npos) return std::nullopt;
  std::string address = "https://title.invalid/?";
  address.append(title.substr(at));
  std::optional<url::Url> parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  return url::form_urlencoded_parse(parsed->query().value_or(""));
}

std::optional<std::string> first_value(const url::QueryPairs& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string value_of(const url::QueryPairs& pairs, std::string_view name) {
  return url::last_value(pairs, name).value_or("");
}

// Decodes one UTF-8 code point at s[i], giving its value and length. Bad bytes, overlong forms,
// surrogates and values past U+10FFFF read as U+FFFD one byte long.
std::pair<char32_t, size_t> code_point_at(std::string_view s, size_t i) {
  constexpr std::pair<char32_t, size_t> bad{0xFFFD, 1};
  constexpr std::array<char32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
  auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return bad;
  char32_t cp = len == 1 ? b : b & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 0x2) return bad;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < least[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return bad;
  return {cp, len};
}

bool is_trimmed(char32_t cp) {
  return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || cp == 0xFFFD;
}

std::string trim_controls(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    auto [cp, len] = code_point_at(s, begin);
    if (!is_trimmed(cp)) break;
    begin += len;
  }
  // Find the end of the last code point that is kept.
  size_t end = begin;
  for (size_t i = begin; i < s.size();) {
    auto [cp, len] = code_point_at(s, i);
    i += len;
    if (!is_trimmed(cp)) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

// The perf payload goes to a terminal: a page must not reach it with escape sequences, nor with
// bytes that a terminal reading 8-bit controls would take as one.
std::string replace_controls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = code_point_at(s, i);
    if (is_trimmed(cp)) {
      out.append("\xEF\xBF\xBD");  // U+FFFD
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

int32_t zoom_dir(std::string_view rest) {
  auto kept = [](char c) { return c == '-' || (c >= '0' && c <= '9'); };
  size_t first = 0;
  while (first < rest.size() && !kept(rest[first])) ++first;
  size_t last = rest.size();
  while (last > first && !kept(rest[last - 1])) --last;
  std::string_view span = rest.substr(first, last - first);
  int32_t dir = 0;
  auto [end, ec] = std::from_chars(span.data(), span.data() + span.size(), dir);
  if (span.empty() || ec != std::errc() || end != span.data() + span.size()) return 0;
  return dir;
}

}  // namespace

TitleMessage read_title_channel(std::string_view title) {
  // Logins are reported by the isolated world only, since any page can set its own title: one
  // sent here is neither shown nor believed.
  if (tag_end(title, "PWSAVE")) return tm::Ignored{};
  if (auto at = tag_end(title, "PWPERF")) {
    return tm::Perf{replace_controls(trim_controls(title.substr(*at)))};
  }
  if (auto at = tag_end(title, "PWSITE")) {
    auto pairs = query_payload(title, *at, "n=");
    if (!pairs) return tm::Ignored{};
    return tm::Site{value_of(*pairs, "n"), value_of(*pairs, "i")};
  }
  if (auto at = tag_end(title, "PWFILL")) {
    auto pairs = query_payload(title, *at, "i=");
    if (!pairs) return tm::Ignored{};
    auto id = first_value(*pairs, "i");
    if (!id) return tm::Ignored{};
    return tm::Fill{*id};
  }
  if (auto at = tag_end(title, "PWZOOM")) return tm::Zoom{zoom_dir(title.substr(*at))};
  return tm::Title{};
}

std::optional<std::string> find_query_i(std::string_view query) {
  return first_value(url::form_urlencoded_parse(query), "i");
}

}  // namespace qovi
