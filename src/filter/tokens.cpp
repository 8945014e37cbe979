#include "filter/tokens.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "filter/image_format.h"

namespace qovi::filter {

namespace {

// What one regex atom can stand for, as far as token boundaries go.
enum class Atom : std::uint8_t { token_char, separator, unknown };

struct RegexAtom {
  Atom kind;
  std::size_t pos;
};

std::size_t skip_class(std::string_view re, std::size_t i) {
  ++i;  // past "["
  if (i < re.size() && re[i] == '^') ++i;
  if (i < re.size() && re[i] == ']') ++i;
  while (i < re.size() && re[i] != ']') i += re[i] == '\\' ? 2 : 1;
  return i + 1;
}

// The top-level atoms of a regex; false when a top-level "|" makes every literal optional.
bool regex_atoms(std::string_view re, std::vector<RegexAtom>& atoms) {
  int depth = 0;
  for (std::size_t i = 0; i < re.size();) {
    char c = re[i];
    Atom kind = Atom::unknown;
    std::size_t next = i + 1;
    if (c == '\\') {
      bool escape_class = i + 1 < re.size() && is_token_char(re[i + 1]);
      kind = escape_class ? Atom::unknown : Atom::separator;
      next = i + 2;
    } else if (c == '[') {
      next = skip_class(re, i);
    } else if (c == '(' || c == ')') {
      depth += c == '(' ? 1 : -1;
    } else if (c == '|') {
      if (depth == 0) return false;
    } else if (c == '?' || c == '*' || c == '+' || c == '{') {
      if (!atoms.empty()) atoms.back().kind = Atom::unknown;
      std::size_t close = c == '{' ? re.find('}', i) : std::string_view::npos;
      if (c == '{') next = close == std::string_view::npos ? re.size() : close + 1;
    } else if (c == '^' || c == '$') {
      kind = Atom::separator;  // the start or end of the URL also ends a token
    } else if (c != '.') {
      kind = is_token_char(c) ? Atom::token_char : Atom::separator;
    }
    bool quantifier = c == '?' || c == '*' || c == '+' || c == '{';
    if (!quantifier) atoms.push_back({depth == 0 ? kind : Atom::unknown, i});
    i = next;
  }
  return true;
}

std::vector<std::string_view> regex_tokens(std::string_view re) {
  std::vector<std::string_view> out;
  std::vector<RegexAtom> atoms;
  if (!regex_atoms(re, atoms)) return out;
  for (std::size_t i = 0; i < atoms.size();) {
    if (atoms[i].kind != Atom::token_char) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < atoms.size() && atoms[j].kind == Atom::token_char) ++j;
    bool bounded = i > 0 && atoms[i - 1].kind == Atom::separator && j < atoms.size() &&
                   atoms[j].kind == Atom::separator;
    if (bounded) out.push_back(re.substr(atoms[i].pos, atoms[j - 1].pos + 1 - atoms[i].pos));
    i = j;
  }
  return out;
}

}  // namespace

std::vector<std::string_view> pattern_tokens(const NetworkRule& rule) {
  if (rule.regex) return regex_tokens(rule.pattern);
  std::vector<std::string_view> out;
  for_each_pattern_run(rule, [&out](std::string_view run, bool left, bool right) {
    if (left && right) out.push_back(run);
  });
  return out;
}

namespace {

void set_quick_bit(QuickBits& quick, std::uint8_t bit) {
  quick[bit] = 1;
}

void keep_token(UrlTokens& out, std::uint32_t h, std::uint64_t prefix) {
  set_quick_bit(out.quick, quick_bit(h));
  if (prefix != 0) set_quick_bit(out.quick, prefix_bit(prefix));
  if (out.count == UrlTokens::kMax) {
    out.complete = false;
  } else {
    out.passing[out.count] = static_cast<std::uint8_t>(out.count);
    out.hashes[out.count++] = h;
  }
  out.passing_count = out.count;
}

// Sixteen bytes at a time, written out: the compiler turns a loop into a string store, which
// starts slowly.
void clear_quick_bits(QuickBits& quick) {
#if defined(__SSE2__)
  [&quick]<std::size_t... I>(std::index_sequence<I...>) {
    (_mm_storeu_si128(reinterpret_cast<__m128i*>(quick + 16 * I), _mm_setzero_si128()), ...);
  }
  (std::make_index_sequence<kQuickBits / 16>{});
#else
  std::memset(quick, 0, kQuickBits);
#endif
  quick[0] = 1;
}

void clear_tokens(UrlTokens& out) {
  out.count = 0;
  out.passing_count = 0;
  out.complete = true;
  clear_quick_bits(out.quick);
}

// Lowers 16 bytes from in into out; bit i of the result is set when byte i is a letter or a
// digit.
std::uint32_t lower_block(const char* in, char* out) {
#if defined(__SSE2__)
  // One signed compare per range, once its low end is moved to -128; bytes from 0x80 up land
  // above every range.
  auto within = [](__m128i v, char low, int width) {
    __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(-128 - low)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + width)));
  };
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  __m128i lowered = _mm_or_si128(v, _mm_and_si128(within(v, 'A', 26), _mm_set1_epi8(0x20)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lowered);
  __m128i token = _mm_or_si128(within(lowered, 'a', 26), within(v, '0', 10));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(token));
#else
  std::uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    out[i] = ascii_lower(in[i]);
    bits |= std::uint32_t{is_token_char(in[i])} << i;
  }
  return bits;
#endif
}

std::uint64_t read_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The low n bytes of a word.
constexpr std::uint64_t byte_mask(std::size_t n) {
  return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

// By a token's length modulo 64: the bytes of its first word, of its second, and of the prefix
// prefix_bit takes (none for a shorter token, which leaves bit 0: always set). Table reads, so
// that no branch depends on the length, and no clamp: a token longer than sixteen bytes is
// worked out again whole.
struct LengthMasks {
  static constexpr std::size_t kLengths = 64;
  std::uint64_t first[kLengths] = {};
  std::uint64_t second[kLengths] = {};
  std::uint64_t prefix[kLengths] = {};
  constexpr LengthMasks() {
    for (std::size_t n = 0; n < kLengths; ++n) {
      first[n] = byte_mask(n);
      second[n] = n > 8 ? byte_mask(n - 8) : 0;
      prefix[n] = n >= kPrefixLength ? kPrefixMask : 0;
    }
  }
};
constexpr LengthMasks kLengthMasks;

// Adds key's bit in the filter to passing. On x86-64 a bit test and an add of its carry: the
// shift a portable test takes needs its count in one fixed register, which the token loop has
// no room for.
[[gnu::always_inline]] inline void add_filter_bit(std::size_t& passing, TokenFilter filter,
                                                  std::uint32_t key) {
#if defined(__x86_64__) && defined(__GNUC__)
  std::uint32_t bit = image::filter_bit(key, filter.count);
  std::uint64_t word = 0;
  std::memcpy(&word, filter.words + (bit / 64) * sizeof word, sizeof word);
  asm("btq %q2, %1\n\tadcq $0, %0" : "+r"(passing) : "r"(word), "r"(std::uint64_t{bit}) : "cc");
#else
  passing += image::filter_holds(filter.words, filter.count, key);
#endif
}

// The token of length bytes at p, in a lowered URL followed by at least sixteen readable bytes: the
// bytes read past it are masked off, and only a token longer than sixteen bytes takes a loop.
// Inlined at both calls: a call per token costs more than the token.
[[gnu::always_inline]] inline void lowered_token(const char* p, std::size_t length, UrlTokens& out,
                                                 std::size_t& count, TokenFilter filter,
                                                 std::size_t& passing) {
  std::size_t index = length % LengthMasks::kLengths;
  std::uint64_t first = read_word(p);
  std::uint64_t prefix = first & kLengthMasks.prefix[index];
  std::uint64_t h =
      token_mix(first & kLengthMasks.first[index], read_word(p + 8) & kLengthMasks.second[index]);
  if (length > 16) [[unlikely]] {
    prefix = first & kPrefixMask;
    h = token_mix(first, read_word(p + 8));
    for (std::size_t k = 16; k < length; k += 8)
      h = token_mix(h, read_word(p + k) & byte_mask(length - k));
  }
  std::uint32_t key = token_key(h);
  set_quick_bit(out.quick, quick_bit(key));
  set_quick_bit(out.quick, prefix_bit(prefix));
  out.hashes[count] = key;
  out.passing[passing] = static_cast<std::uint8_t>(count);
  add_filter_bit(passing, filter, key);
  ++count;
}

// The passing list of the first kMax tokens alone, for a URL that held more.
std::size_t first_passing(UrlTokens& out, TokenFilter filter) {
  std::size_t passing = 0;
  for (std::size_t i = 0; i < UrlTokens::kMax; ++i) {
    out.passing[passing] = static_cast<std::uint8_t>(i);
    passing += image::filter_holds(filter.words, filter.count, out.hashes[i]);
  }
  return passing;
}

}  // namespace

void url_tokens(std::string_view url, UrlTokens& out) {
  clear_tokens(out);
  for_each_url_token(url, [&out](std::uint32_t h, std::uint64_t prefix) {
    keep_token(out, h, prefix);
    return false;
  });
}

void lower_url_tokens(std::string_view url, char* lowered, UrlTokens& out, TokenFilter filter) {
  std::size_t n = url.size();
  if (n > kMaxLoweredUrl) {
    url_tokens(url, out);
    return;
  }
  // One bit per byte, set for token bytes, from whole blocks of sixteen and then the last
  // sixteen bytes of the URL (a copy when it is shorter), shifted to drop the bytes seen twice.
  // The clear bit just past the URL closes its last token.
  std::size_t blocks = n / 16;
  std::size_t words = blocks / 4 + 1;
  std::uint64_t bits[kMaxLoweredUrl / 64 + 1];
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 4 && 4 * w + k < blocks; ++k) {
      std::size_t at = 16 * (4 * w + k);
      word |= std::uint64_t{lower_block(url.data() + at, lowered + at)} << (16 * k);
    }
    bits[w] = word;
  }
  std::uint32_t last = 0;
  if (n >= 16) {
    last = lower_block(url.data() + n - 16, lowered + n - 16) >> (16 - n % 16);
  } else {
    char copy[16] = {};
    std::memcpy(copy, url.data(), n);
    last = lower_block(copy, lowered);
  }
  bits[blocks / 4] |= std::uint64_t{last} << (16 * (blocks % 4));
  std::memset(lowered + n, 0, kLoweredSlack);
  // Cleared after the lowering, so that the lowered bytes reach the cache sooner: a token read
  // across two blocks still in flight waits for them.
  clear_tokens(out);
  // Each word's token ends in turn with the starts they pair with; the first end may close a
  // token that started in an earlier word, and a start left over runs on into the next.
  // Without a filter, a word of ones: every token passes, with the same reads.
  static constexpr std::uint64_t kEveryBit = ~std::uint64_t{0};
  if (filter.count == 0) filter = {reinterpret_cast<const std::byte*>(&kEveryBit), 1};
  std::size_t count = 0;
  std::size_t passing = 0;
  std::uint64_t carry = 0;  // whether the last byte of the word before was a token byte
  std::size_t open = 0;     // the start of a token that runs on
  bool pending = false;
  // A token's place in its word. GCC's countr_zero adds a zeroing move and a sign extension per
  // edge; without BMI1, tzcnt runs as bsf, the same for the non-zero words asked here.
  auto at = [](std::uint64_t edges) -> std::size_t {
#if defined(__x86_64__)
    std::uint64_t z;
    asm("tzcnt %1, %0" : "=r"(z) : "r"(edges) : "cc");
    return z;
#else
    return static_cast<std::size_t>(std::countr_zero(edges));
#endif
  };
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t word = bits[w];
    std::uint64_t before = (word << 1) | carry;
    carry = word >> 63;
    std::uint64_t starts = word & ~before;
    std::uint64_t ends = before & ~word;
    const char* row = lowered + 64 * w;
    if (pending) {
      if (ends == 0) continue;
      lowered_token(lowered + open, 64 * w + at(ends) - open, out, count, filter, passing);
      ends &= ends - 1;
    }
    for (; ends != 0; starts &= starts - 1, ends &= ends - 1) {
      std::size_t begin = at(starts);
      lowered_token(row + begin, at(ends) - begin, out, count, filter, passing);
    }
    pending = starts != 0;
    if (pending) open = 64 * w + at(starts);  // at() is asked only of words with a bit set
  }
  out.complete = count <= UrlTokens::kMax;
  out.count = std::min(count, UrlTokens::kMax);
  out.passing_count = out.complete ? passing : first_passing(out, filter);
}

std::uint64_t rule_quick_bits(const NetworkRule& rule) {
  std::uint64_t packed = 0;
  std::size_t kept = 0;
  auto keep = [&](std::uint8_t bit) {
    if (kept < 8) packed |= std::uint64_t{bit} << (8 * kept++);
  };
  if (rule.regex) {
    for (std::string_view t : pattern_tokens(rule)) keep(quick_bit(token_hash(t)));
    return packed;
  }
  // One walk of the pattern, with no list built. The prefixes are the first kPrefixLength
  // bytes, lowered, of each run that starts a URL token.
  std::array<std::uint8_t, 8> prefixes{};
  std::size_t prefix_count = 0;
  for_each_pattern_run(rule, [&](std::string_view run, bool left, bool right) {
    if (left && right) keep(quick_bit(token_hash(run)));
    if (!left || run.size() < kPrefixLength || prefix_count == prefixes.size()) return;
    TokenHasher t;
    for (char c : run.substr(0, kPrefixLength)) t.add(ascii_lower(c));
    prefixes[prefix_count++] = prefix_bit(t.word);
  });
  for (std::size_t i = 0; i < prefix_count; ++i) keep(prefixes[i]);
  return packed;
}

std::string_view host_key(const NetworkRule& rule) {
  if (!rule.host_anchor || rule.regex) return {};
  std::string_view p = rule.pattern;
  // A table, not a chain of compares: the chain's branches mispredict on every host.
  static constexpr auto kHostChar = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
      table[c] = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    }
    return table;
  }();
  std::size_t end = 0;
  while (end < p.size() && kHostChar[static_cast<unsigned char>(p[end])]) ++end;
  if (end == 0 || end == p.size() || (p[end] != '^' && p[end] != '/')) return {};
  std::string_view host = p.substr(0, end);
  if (host.front() == '.' || host.back() == '.' || host.back() == '-') return {};
  return host;
}

bool is_common_url_token(std::string_view token) {
  // Words most addresses carry whatever the site: schemes, top-level domains, file types,
  // path folders and query names. Sorted, for the binary search below.
  static constexpr std::array<std::string_view, 123> kCommon = {
      "api",    "app",      "apps",     "asp",       "aspx",   "assets",  "avif",    "bmp",
      "build",  "cache",    "callback", "campaign",  "cdn",    "cgi",     "co",      "com",
      "common", "content",  "core",     "css",       "data",   "de",      "default", "dist",
      "embed",  "en",       "eot",      "eu",        "file",   "files",   "font",    "fonts",
      "format", "fr",       "get",      "gif",       "gz",     "height",  "htm",     "html",
      "http",   "https",    "ico",      "icon",      "icons",  "id",      "image",   "images",
      "img",    "includes", "index",    "info",      "io",     "jpeg",    "jpg",     "js",
      "json",   "jsp",      "lang",     "lib",       "libs",   "logo",    "main",    "map",
      "media",  "medium",   "min",      "mjs",       "mp3",    "mp4",     "net",     "org",
      "otf",    "page",     "photo",    "photos",    "php",    "player",  "plugins", "png",
      "public", "ref",      "res",      "resources", "script", "scripts", "search",  "size",
      "source", "static",   "style",    "styles",    "svg",    "themes",  "thumb",   "thumbs",
      "ttf",    "txt",      "type",     "uk",        "upload", "uploads", "url",     "us",
      "user",   "users",    "utm",      "v1",        "v2",     "v3",      "ver",     "version",
      "video",  "videos",   "view",     "webm",      "webp",   "width",   "woff",    "woff2",
      "wp",     "www",      "xml",
  };
  static_assert(std::is_sorted(kCommon.begin(), kCommon.end()));
  // So are numbers: ids, sizes, versions and times.
  if (std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  constexpr std::size_t kLongest = 9;
  if (token.size() > kLongest) return false;
  char lowered[kLongest];
  std::transform(token.begin(), token.end(), lowered, ascii_lower);
  return std::binary_search(kCommon.begin(), kCommon.end(),
                            std::string_view(lowered, token.size()));
}

}  // namespace qovi::filter
