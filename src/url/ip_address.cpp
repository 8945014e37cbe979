/*
 * Reads and writes IPv4 and IPv6 addresses as text. ends_in_a_number decides whether a host has to
 * be IPv4, and parse_ipv4 then does the strict reading; both rely on parse_ipv4_number for one
 * part. parse_ipv6 fills eight 16-bit pieces from the left, hands a dotted tail to
 * parse_ipv4_tail, and moves the pieces after "::" to the right end last.
 */
#include "url/ip_address.h"

namespace qovi::url {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Saturates far above 2^32 so that overlong parts still fail the range checks.
constexpr std::uint64_t kTooBig = std::uint64_t{1} << 40;

std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    // "0x" alone is left empty by this, passes the loop untouched and counts as 0.
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int d = hex_digit(c);
    if (d < 0 || d >= radix) return std::nullopt;
    value = value * std::uint64_t(radix) + std::uint64_t(d);
    // With value held at 2^40, the next multiplication by at most 16 stays far below 2^64. The
    // loop goes on, so a bad digit later in the part is still refused.
    if (value > kTooBig) value = kTooBig;
  }
  return value;
}

std::string_view last_label(std::string_view host, bool& only_label) {
  // One final dot is dropped: "1.2.3.4." gives "4", while "a.." still ends in a dot and gives an
  // empty label.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::size_t dot = host.rfind('.');
  only_label = dot == std::string_view::npos;
  return only_label ? host : host.substr(dot + 1);
}

}  // namespace

bool ends_in_a_number(std::string_view host) {
  // Most hosts end in a letter that no number form can end with ("com"): decide at once.
  char tail = host.size() > 1 && host.back() == '.' ? host[host.size() - 2]
                                                    : (host.empty() ? '\0' : host.back());
  // "x" has to pass because "0x" is a number, and the letters a to f because they may end a hex
  // part.
  if (hex_digit(tail) < 0 && tail != 'x' && tail != 'X') return false;
  bool only_label = false;
  std::string_view last = last_label(host, only_label);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(c);
  return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  while (true) {
    std::size_t dot = input.find('.');
    // Tested before the store below, so a fifth part never writes past numbers.
    if (count == 4) return std::nullopt;
    auto number = parse_ipv4_number(input.substr(0, dot));
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  std::uint64_t last = numbers[count - 1];
  // The last part fills all the bytes the others leave: below 2^32 when alone, below 256 as the
  // fourth. "127.1" has two parts, so its last may go up to 2^24 - 1, and the sum is (127 << 24) +
  // 1, which is 127.0.0.1.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xff);
    if (shift != 0) out += '.';
  }
}

namespace {

// The dotted IPv4 tail of an IPv6 address, written into two pieces.
bool parse_ipv4_tail(std::string_view input, std::size_t& pointer, Ipv6Address& address,
                     std::size_t& piece_index) {
  // The tail needs two pieces, so it can start at piece 6 at the latest.
  if (piece_index > 6) return false;
  int numbers_seen = 0;
  while (pointer < input.size()) {
    int piece = -1;
    if (numbers_seen > 0) {
      if (input[pointer] != '.' || numbers_seen >= 4) return false;
      ++pointer;
    }
    if (pointer >= input.size() || !is_digit(input[pointer])) return false;
    while (pointer < input.size() && is_digit(input[pointer])) {
      int number = input[pointer] - '0';
      if (piece == -1) {
        piece = number;
      } else if (piece == 0) {
        // A second digit after a leading 0 is refused: "0" is valid but "01" is not, unlike in
        // parse_ipv4.
        return false;
      } else {
        piece = piece * 10 + number;
      }
      if (piece > 255) return false;
      ++pointer;
    }
    // Two numbers share one piece, high byte first: 192 then 168 gives 192 * 256 + 168 = 0xc0a8.
    // The index moves on after the second and the fourth number.
    address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + piece);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
  }
  return numbers_seen == 4;
}

}  // namespace

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    pointer = 2;
    // compress is the index just after "::", which itself stands for at least one zero piece.
    compress = ++piece_index;
  }
  while (pointer < input.size()) {
    // Text left over after eight pieces is an error; this also keeps the index within address.
    if (piece_index == 8) return std::nullopt;
    // Each piece consumes the ":" behind it, so a ":" seen here is the second of a "::", which may
    // occur once.
    if (input[pointer] == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && pointer < input.size() && hex_digit(input[pointer]) >= 0) {
      value = value * 16 + unsigned(hex_digit(input[pointer]));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex belong to the first decimal number, so they are read again.
      pointer -= length;
      if (!parse_ipv4_tail(input, pointer, address, piece_index)) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // A single ":" at the end is refused; in "1::" a second one follows, which the next round
      // handles.
      if (pointer >= input.size()) return std::nullopt;
    } else if (pointer < input.size()) {
      return std::nullopt;
    }
    address[piece_index++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after "::" to the end, last one first. For "1::2:3", compress is 2 and
    // piece_index 4, so pieces 3 and 2 swap with the zeros at 7 and 6.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

void append_ipv6(std::string& out, const Ipv6Address& address) {
  // The first longest run of two or more zero pieces.
  int compress = -1;
  // Starting at 1 leaves a single zero piece uncompressed, and the strict comparison below keeps
  // the first of equal runs.
  int best = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  constexpr char kHex[] = "0123456789abcdef";
  out += '[';
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // After an earlier piece its own ":" is already written, so one more completes the "::".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned d = (piece >> shift) & 0xf;
      // Leading zeros are dropped, but the last digit is written in any case, so a zero piece
      // reads "0".
      if (d != 0 || started || shift == 0) {
        out += kHex[d];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
}

}  // namespace qovi::url
