#include "url/serialized_host.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace qovi::url {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Characters a scheme may hold after its first letter.
constexpr std::array<bool, 256> kSchemeChar = [] {
  std::array<bool, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  table['+'] = table['-'] = table['.'] = true;
  return table;
}();

bool is_alpha(char c) {
  int lower = c | 0x20;
  return lower >= 'a' && lower <= 'z';
}

// Words read from the text put its k-th byte in their k-th lowest byte, whatever the machine.
using Word = std::uint64_t;

Word load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// A word holding text as load() would read it.
constexpr Word packed(std::string_view text) {
  Word w = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    w |= Word{static_cast<unsigned char>(text[i])} << (8 * i);
  return w;
}
constexpr Word kHttps = packed("https://");
constexpr Word kHttp = packed("http://");
constexpr Word kFirstSeven = ~Word{0} >> 8;

// Offset just past "scheme://", or npos when the text does not start so.
std::size_t authority_start(std::string_view href) {
  // Nearly every request is http(s): one comparison of the first word skips the scheme loop.
  if (href.size() >= sizeof(Word)) {
    Word head = load(href.data());
    if (head == kHttps) return 8;
    if ((head & kFirstSeven) == kHttp) return 7;
  }
  if (href.empty() || !is_alpha(href[0])) return npos;
  std::size_t i = 1;
  while (i < href.size() && kSchemeChar[static_cast<unsigned char>(href[i])]) ++i;
  if (href.size() - i < 3 || href[i] != ':' || href[i + 1] != '/' || href[i + 2] != '/') {
    return npos;
  }
  return i + 3;
}

std::size_t first_byte(Word stops) {
  return static_cast<std::size_t>(std::countr_zero(stops)) / 8;
}

// Sixteen bytes compared at once; compilers turn this into their vector instructions.
using Lanes = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kLanes = sizeof(Lanes);

struct Stops {
  Word low, high;  // 0xff in the byte of each lane that ends or splits the authority
};

Stops stops_at(const char* p) {
  Lanes v;
  std::memcpy(&v, p, kLanes);
  // '/' and '?' differ only in bit 4, so one comparison finds both.
  auto hit = ((v | 0x10) == '?') | (v == '#') | (v == '@') | (v == ':');
  Word halves[2];
  std::memcpy(halves, &hit, kLanes);
  if constexpr (std::endian::native == std::endian::big) {
    for (Word& h : halves) h = __builtin_bswap64(h);
  }
  return {halves[0], halves[1]};
}

// Offset of the first stop byte of href at or after pos, or href.size().
std::size_t next_stop(std::string_view href, std::size_t pos) {
  const char* p = href.data();
  std::size_t n = href.size();
  for (; pos + kLanes <= n; pos += kLanes) {
    Stops s = stops_at(p + pos);
    if (s.low != 0) return pos + first_byte(s.low);
    if (s.high != 0) return pos + 8 + first_byte(s.high);
  }
  if (pos == n) return n;
  std::size_t base = pos;
  Stops s{};
  if (n >= kLanes) {
    // The last sixteen bytes again, without the lanes already seen: no short copy.
    base = n - kLanes;
    s = stops_at(p + base);
    std::size_t seen = pos - base;
    if (seen < 8) {
      s.low &= ~Word{0} << (8 * seen);
    } else {
      s.low = 0;
      s.high &= ~Word{0} << (8 * (seen - 8));
    }
  } else {
    char padded[kLanes] = {};  // zeros stop nothing
    std::memcpy(padded, p + pos, n - pos);
    s = stops_at(padded);
  }
  if (s.low != 0) return base + first_byte(s.low);
  if (s.high != 0) return base + 8 + first_byte(s.high);
  return n;
}

}  // namespace

std::string_view serialized_host(std::string_view href) {
  std::size_t begin = authority_start(href);
  if (begin == npos) return {};
  // The host follows the last '@' of the authority and ends at the first ':' after it.
  std::size_t colon = npos;
  std::size_t end = next_stop(href, begin);
  for (; end < href.size(); end = next_stop(href, end + 1)) {
    if (href[end] == '@') {
      begin = end + 1;
      colon = npos;
    } else if (href[end] == ':') {
      if (colon == npos) colon = end;
    } else {
      break;
    }
  }
  if (begin < end && href[begin] == '[') {
    std::string_view bracketed = href.substr(begin, end - begin);
    std::size_t close = bracketed.find(']');
    return close == npos ? std::string_view{} : bracketed.substr(0, close + 1);
  }
  return href.substr(begin, (colon == npos ? end : colon) - begin);
}

}  // namespace qovi::url
