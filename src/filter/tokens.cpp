#include "filter/tokens.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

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

// Calls f(run, left, right) for each maximal run of token characters of a plain pattern, with
// whether a literal separator, a "^" or an anchor bounds it on that side (a "*" or an open
// pattern end does not).
template <class F>
void for_each_pattern_run(const NetworkRule& rule, F&& f) {
  std::string_view p = rule.pattern;
  for (std::size_t i = 0; i < p.size();) {
    if (!is_token_char(p[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < p.size() && is_token_char(p[j])) ++j;
    bool left = i > 0 ? p[i - 1] != '*' : (rule.start_anchor || rule.host_anchor);
    bool right = j < p.size() ? p[j] != '*' : rule.end_anchor;
    f(p.substr(i, j - i), left, right);
    i = j;
  }
}

// The first kPrefixLength bytes of each run of a plain pattern that starts a URL token, lowered,
// as prefix_bit takes them.
std::vector<std::uint64_t> pattern_prefixes(const NetworkRule& rule) {
  std::vector<std::uint64_t> out;
  if (rule.regex) return out;
  for_each_pattern_run(rule, [&out](std::string_view run, bool left, bool) {
    if (!left || run.size() < kPrefixLength) return;
    TokenHasher t;
    for (char c : run.substr(0, kPrefixLength)) t.add(ascii_lower(c));
    out.push_back(t.word);
  });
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

void set_quick_bit(UrlTokens& out, std::uint8_t bit) {
  out.quick[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

void keep_token(UrlTokens& out, std::uint32_t h, std::uint64_t prefix) {
  set_quick_bit(out, quick_bit(h));
  if (prefix != 0) set_quick_bit(out, prefix_bit(prefix));
  if (out.count == UrlTokens::kMax) {
    out.complete = false;
  } else {
    out.hashes[out.count++] = h;
  }
}

void clear_tokens(UrlTokens& out) {
  out.count = 0;
  out.complete = true;
  std::fill(std::begin(out.quick), std::end(out.quick), 0);
  out.quick[0] = 1;
}

// One bit for each of eight lower-cased bytes, set when the byte is a-z or 0-9: each range is
// tested on all eight bytes at once by additions that carry into their top bits.
std::uint8_t token_byte_flags(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kTops = 0x80 * kOnes;
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::uint64_t low7 = word & (0x7f * kOnes);
  auto within = [low7](unsigned lo, unsigned hi) {
    return (low7 + (0x80 - lo) * kOnes) & ~(low7 + (0x7f - hi) * kOnes);
  };
  std::uint64_t flags = (within('a', 'z') | within('0', '9')) & ~word & kTops;
  // The top bit of byte i lands on bit i of the top byte.
  return static_cast<std::uint8_t>(((flags >> 7) * 0x0102040810204080ull) >> 56);
}

// One bit per byte of the URL, set for token bytes: token starts are then read off a word at a
// time, so the loop turns once per token instead of branching at every byte.
class TokenBits {
 public:
  // lowered must be followed by at least eight readable bytes: they are read, never kept.
  explicit TokenBits(std::string_view lowered) : size_(lowered.size()) {
    std::size_t count = words();
    for (std::size_t w = 0; w < count; ++w) {
      std::uint64_t bits = 0;
      for (std::size_t k = 0; k < 8 && w * 64 + k * 8 < size_; ++k) {
        bits |= std::uint64_t{token_byte_flags(lowered.data() + w * 64 + k * 8)} << (8 * k);
      }
      // The bytes read past the end hold no tokens.
      std::size_t valid = std::min<std::size_t>(64, size_ - w * 64);
      bits_[w] = valid == 64 ? bits : bits & ((std::uint64_t{1} << valid) - 1);
    }
    bits_[count] = 0;
  }
  std::size_t words() const { return size_ / 64 + 1; }
  std::uint64_t word(std::size_t w) const { return bits_[w]; }
  // How many token bytes follow from pos on.
  std::size_t run_length(std::size_t pos) const {
    std::size_t n = 0;
    while (true) {
      std::size_t at = pos + n;
      std::size_t shift = at % 64;
      std::uint64_t window = bits_[at / 64] >> shift;
      if (shift != 0) window |= bits_[at / 64 + 1] << (64 - shift);
      auto run = static_cast<std::size_t>(std::countr_one(window));
      n += run;
      if (run < 64) return n;
    }
  }

 private:
  std::uint64_t bits_[kMaxLoweredUrl / 64 + 2];
  std::size_t size_;
};

std::uint32_t hash_lowered_token(const char* p, std::size_t length) {
  std::uint64_t h = kTokenSeed;
  for (std::size_t k = 0; k < length; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + k, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    if (length - k < 8) word &= (std::uint64_t{1} << (8 * (length - k))) - 1;
    h = token_step(h, word);
  }
  return token_final(h, length);
}

}  // namespace

void url_tokens(std::string_view url, UrlTokens& out) {
  clear_tokens(out);
  for_each_url_token(url, [&out](std::uint32_t h, std::uint64_t prefix) {
    keep_token(out, h, prefix);
    return false;
  });
}

void lowered_url_tokens(std::string_view lowered, UrlTokens& out) {
  if (lowered.size() > kMaxLoweredUrl) {
    url_tokens(lowered, out);
    return;
  }
  clear_tokens(out);
  TokenBits bits(lowered);
  std::uint64_t carry = 0;  // whether the last byte of the word before was a token byte
  for (std::size_t w = 0; w < bits.words(); ++w) {
    std::uint64_t word = bits.word(w);
    std::uint64_t starts = word & ~((word << 1) | carry);
    carry = word >> 63;
    for (; starts != 0; starts &= starts - 1) {
      std::size_t begin = w * 64 + static_cast<std::size_t>(std::countr_zero(starts));
      std::size_t length = bits.run_length(begin);
      const char* token = lowered.data() + begin;
      std::uint64_t prefix = 0;
      if (length >= kPrefixLength) {
        std::memcpy(&prefix, token, 8);
        if constexpr (std::endian::native == std::endian::big) prefix = __builtin_bswap64(prefix);
        prefix &= kPrefixMask;
      }
      keep_token(out, hash_lowered_token(token, length), prefix);
    }
  }
}

std::uint64_t rule_quick_bits(const NetworkRule& rule) {
  std::uint64_t packed = 0;
  std::size_t kept = 0;
  auto keep = [&](std::uint8_t bit) {
    if (kept < 8) packed |= std::uint64_t{bit} << (8 * kept++);
  };
  for (std::string_view t : pattern_tokens(rule)) keep(quick_bit(token_hash(t)));
  for (std::uint64_t prefix : pattern_prefixes(rule)) keep(prefix_bit(prefix));
  return packed;
}

std::string_view host_key(const NetworkRule& rule) {
  if (!rule.host_anchor || rule.regex) return {};
  std::string_view p = rule.pattern;
  std::size_t end = 0;
  auto host_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  };
  while (end < p.size() && host_char(p[end])) ++end;
  if (end == 0 || end == p.size() || (p[end] != '^' && p[end] != '/')) return {};
  std::string_view host = p.substr(0, end);
  if (host.front() == '.' || host.back() == '.' || host.back() == '-') return {};
  return host;
}

bool is_common_url_token(std::string_view token) {
  static constexpr std::array<std::string_view, 24> kCommon = {
      "http", "https", "www", "com",    "net",    "org", "js",  "html",
      "htm",  "php",   "jpg", "jpeg",   "png",    "gif", "css", "svg",
      "webp", "json",  "cdn", "static", "assets", "min", "co",  "uk",
  };
  for (std::string_view c : kCommon) {
    if (c == token) return true;
  }
  return false;
}

}  // namespace qovi::filter
