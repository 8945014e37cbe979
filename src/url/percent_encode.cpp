/*
 * Builds a 256-entry table at compile time, one bit per encode set, and uses it to decide which
 * bytes become "%XX". Encoding tests each byte through a single mask and copies untouched runs
 * whole. Decoding turns escapes back into raw bytes without checking that they form UTF-8;
 * replacing ill-formed sequences is a separate pass over the text. The functions share only
 * constant data, so no call depends on an earlier one.
 */
#include "url/percent_encode.h"

#include <array>

namespace qovi::url {

namespace {

// The eight sets fill the eight bits exactly. A ninth would shift to 256 and be cut to 0 here, so
// the table's element type must grow with the enum.
constexpr std::uint8_t bit(EncodeSet set) {
  return std::uint8_t(1u << unsigned(set));
}

constexpr void add(std::array<std::uint8_t, 256>& table, std::string_view chars, EncodeSet set) {
  for (char c : chars) table[static_cast<unsigned char>(c)] |= bit(set);
}

// One bit per set for every byte; each set is built from the one it extends.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    // Controls, 0x7f and everything from 0x80 up get all bits at once. That is the whole of
    // c0_control, which is why it has no add() below.
    if (b < 0x20 || b > 0x7e) table[b] = 0xff;
  }
  add(table, " \"<>`", EncodeSet::fragment);
  add(table, " \"#<>", EncodeSet::query);
  add(table, " \"#<>'", EncodeSet::special_query);
  constexpr std::string_view path = " \"#<>?^`{}";
  add(table, path, EncodeSet::path);
  constexpr std::string_view userinfo = "/:;=@[\\]|";
  for (EncodeSet set : {EncodeSet::userinfo, EncodeSet::component, EncodeSet::form_urlencoded}) {
    add(table, path, set);
    add(table, userinfo, set);
  }
  // '%' enters only these last two sets. Under the others an escape already in the text, such as
  // "%20", passes through instead of becoming "%2520".
  add(table, "$%&+,", EncodeSet::component);
  add(table, "$%&+,!'()~", EncodeSet::form_urlencoded);
  return table;
}

constexpr std::array<std::uint8_t, 256> kSets = make_table();
constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at the start of s, or 0 if it is ill-formed;
// `maximal` receives the length of the maximal ill-formed prefix to replace by one U+FFFD.
std::size_t utf8_sequence(std::string_view s, std::size_t& maximal) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  maximal = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  // Bounds for the second byte only; the loop widens them again after it. They narrow where the
  // lead byte could otherwise begin an overlong form (E0, F0), a surrogate (ED) or a value above
  // U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xbf;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    need = 1;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    need = 2;
    if (b0 == 0xe0) lo = 0xa0;
    if (b0 == 0xed) hi = 0x9f;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    need = 3;
    if (b0 == 0xf0) lo = 0x90;
    if (b0 == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= s.size() || byte(i) < lo || byte(i) > hi) {
      // The offending byte is not counted, since it may start a valid sequence: E2 82 41 gives 2,
      // so one U+FFFD replaces two bytes and the 'A' survives.
      maximal = i;
      return 0;
    }
    lo = 0x80;
    hi = 0xbf;
  }
  return need + 1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (kSets[byte] & bit(set)) != 0;
}

void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set,
                           bool space_as_plus) {
  const std::uint8_t mask = bit(set);
  // Start of the run not yet copied; everything before it is already in out.
  std::size_t clean = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    // With space_as_plus a space becomes '+' even if the set does not hold it.
    bool plus = space_as_plus && b == ' ';
    if (!plus && (kSets[b] & mask) == 0) continue;
    // Copy the run that needed no encoding in one go.
    out.append(bytes.data() + clean, i - clean);
    clean = i + 1;
    if (plus) {
      out += '+';
    } else {
      const char escape[3] = {'%', kHex[b >> 4], kHex[b & 0xf]};
      out.append(escape, 3);
    }
  }
  out.append(bytes.data() + clean, bytes.size() - clean);
}

std::string percent_encode(std::string_view bytes, EncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(bytes.size());
  percent_encode_append(out, bytes, set, space_as_plus);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      // Skipping both digits keeps decoding to one pass: "%2541" gives "%41", not "A".
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

std::string utf8_replace_invalid(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t maximal = 1;
    std::size_t n = utf8_sequence(bytes, maximal);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      bytes.remove_prefix(maximal);
    } else {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  return out;
}

}  // namespace qovi::url
