#include "filter/url_host.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "url/serialized_host.h"

namespace qovi::filter {

namespace {

#if defined(__SSE2__)

constexpr std::size_t kWindow = 32;  // bytes looked at from the host's start

constexpr std::uint64_t packed(std::string_view text) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    w |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  return w;
}

constexpr std::uint64_t kHttps = packed("https://");
constexpr std::uint64_t kHttp = packed("http://");

// Offset of the host when the URL starts "https://" or "http://", else 0.
std::size_t http_host_start(const char* url) {
  std::uint64_t head;
  std::memcpy(&head, url, 8);
  if constexpr (std::endian::native == std::endian::big) head = __builtin_bswap64(head);
  if (head == kHttps) return 8;
  if ((head & (~std::uint64_t{0} >> 8)) == kHttp) return 7;
  return 0;
}

// Bit i of each mark for byte i of 16 bytes: small enough to come back in registers.
struct Marks {
  std::uint32_t ends;  // '/', '?' and '#': the end of the authority
  std::uint32_t odd;   // '@', ':' and 'A'..'Z': userinfo, a port or an unlowered host
  std::uint32_t dots;
};

// Inlined: called twice, it would otherwise hand its masks back through memory.
[[gnu::always_inline]] inline Marks marks_of(const char* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto mask = [](__m128i hit) { return static_cast<std::uint32_t>(_mm_movemask_epi8(hit)); };
  auto is = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  // '/' and '?' differ only in bit 4.
  __m128i ends = _mm_or_si128(
      _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x10)), _mm_set1_epi8('?')), is('#'));
  __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
  return {mask(ends), mask(_mm_or_si128(_mm_or_si128(is('@'), is(':')), upper)), mask(is('.'))};
}

#endif

}  // namespace

UrlHost read_host(std::string_view url) {
#if defined(__SSE2__)
  std::size_t begin = url.size() >= 16 ? http_host_start(url.data()) : 0;
  if (begin != 0) {
    // The marks of the 32 bytes from the host's start, or of the URL's last 32 (all of it when
    // shorter), then moved so that bit 0 is the host's first byte.
    const char* p = url.data();
    std::size_t n = url.size();
    bool whole = n <= begin + kWindow;  // the window reaches the URL's end
    std::size_t from = !whole ? begin : n >= kWindow ? n - kWindow : 0;
    std::size_t second = std::min(from + 16, n - 16);
    Marks low = marks_of(p + from);
    Marks high = marks_of(p + second);
    auto shift = static_cast<int>(second - from);  // the two may overlap
    auto both = [shift](std::uint32_t a, std::uint32_t b) {
      return std::uint64_t{a} | (std::uint64_t{b} << shift);
    };
    auto skip = static_cast<int>(begin - from);
    std::uint64_t ends = (both(low.ends, high.ends) >> skip) & 0xffffffffu;
    if (ends != 0 || whole) {
      std::size_t authority =
          ends != 0 ? static_cast<std::size_t>(std::countr_zero(ends)) : n - begin;
      std::uint64_t inside = (std::uint64_t{1} << authority) - 1;
      bool bracketed = authority != 0 && url[begin] == '[';
      if (((both(low.odd, high.odd) >> skip) & inside) == 0 && !bracketed) {
        return {{p + begin, authority}, (both(low.dots, high.dots) >> skip) & inside, true};
      }
    }
  }
#endif
  return {url::serialized_host(url), 0, false};
}

}  // namespace qovi::filter
