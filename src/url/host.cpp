/*
 * Turns the host text of a URL into its kind and serialised form, or nullopt when it is not valid.
 * parse_host tries the cases in a fixed order: bracketed IPv6, opaque host, the quick ASCII
 * domain, then the general path of percent-decoding, domain_to_ascii, the forbidden-byte check and
 * IPv4. One table of flags, built at compile time, serves both the quick and the general path, so
 * they refuse the same bytes.
 */
#include "url/host.h"

#include <array>
#include <memory>

#include <unicode/uidna.h>

#include "url/ip_address.h"
#include "url/percent_encode.h"

namespace qovi::url {

namespace {

struct UidnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaCloser>;

// Opened once and only read afterwards; ICU allows concurrent use of one UIDNA.
const UIDNA* uts46(bool be_strict) {
  auto open = [](std::uint32_t extra) {
    UErrorCode status = U_ZERO_ERROR;
    UidnaPtr idna(uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                      UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE | extra,
                                  &status));
    // A failed open is kept as a null pointer for the life of the process; icu_to_ascii then
    // returns nullopt on every call in that mode.
    return U_SUCCESS(status) ? std::move(idna) : UidnaPtr{};
  };
  static const UidnaPtr lenient = open(0);
  static const UidnaPtr strict = open(UIDNA_USE_STD3_RULES);
  return be_strict ? strict.get() : lenient.get();
}

// ICU always checks hyphens and lengths; the lenient mode does not want those errors.
constexpr std::uint32_t kLenientErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

constexpr std::uint8_t kForbiddenHost = 1;
constexpr std::uint8_t kForbiddenDomain = 2;

constexpr std::array<std::uint8_t, 256> make_forbidden_table() {
  std::array<std::uint8_t, 256> table{};
  // The length is given because the text starts with a NUL, which would otherwise end it at once.
  for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) {
    table[c] = kForbiddenHost | kForbiddenDomain;
  }
  for (unsigned c = 0; c <= 0x1f; ++c) table[c] |= kForbiddenDomain;
  // Forbidden in domains only: an opaque host may hold "%". This flag also sends domains with
  // escapes from the quick path to the general one.
  table['%'] |= kForbiddenDomain;
  table[0x7f] |= kForbiddenDomain;
  return table;
}
constexpr std::array<std::uint8_t, 256> kForbidden = make_forbidden_table();

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// An ASCII domain is only lowercased: "xn--" labels are kept even when their Punycode is
// invalid, so that every ASCII host a server may use stays reachable.
bool is_ascii(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::optional<std::string> icu_to_ascii(std::string_view domain, bool be_strict) {
  const UIDNA* idna = uts46(be_strict);
  if (idna == nullptr) return std::nullopt;
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Reset for each attempt, since ICU calls return at once when they are handed a status that
    // already holds an error.
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the length it needs, so the second attempt fits; the extra byte is
      // for the terminating NUL.
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    std::uint32_t errors = info.errors;
    if (!be_strict) errors &= ~kLenientErrors;
    if (errors != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

std::optional<Host> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  Host host{HostKind::opaque, percent_encode(input, EncodeSet::c0_control)};
  // An empty opaque host is valid and gets its own kind, whereas an empty domain is a failure.
  if (host.text.empty()) host.kind = HostKind::empty;
  return host;
}

// The common case in one pass: ASCII without "%", lowercased and checked at once. nullopt
// sends the input down the general path, which also reports the failures.
std::optional<Host> parse_plain_ascii_domain(std::string_view input) {
  Host host{HostKind::domain, std::string(input.size(), '\0')};
  for (std::size_t i = 0; i < input.size(); ++i) {
    auto c = static_cast<unsigned char>(input[i]);
    if (c >= 0x80 || (kForbidden[c] & kForbiddenDomain) != 0) return std::nullopt;
    host.text[i] = ascii_lower(input[i]);
  }
  if (host.text.empty() || ends_in_a_number(host.text)) return std::nullopt;
  return host;
}

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) {
  return (kForbidden[c] & kForbiddenHost) != 0;
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return (kForbidden[c] & kForbiddenDomain) != 0;
}

// Lenient ASCII input skips ICU altogether; strict input goes through it even when it is ASCII. An
// empty result is a failure on both paths: a name made only of soft hyphens, for example, is
// mapped to nothing.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::optional<std::string> ascii;
  if (!be_strict && is_ascii(domain)) {
    ascii.emplace(domain);
    for (char& c : *ascii) c = ascii_lower(c);
  } else {
    ascii = icu_to_ascii(domain, be_strict);
  }
  if (!ascii || ascii->empty()) return std::nullopt;
  return ascii;
}

std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input[0] == '[') {
    // The size test keeps size() - 2 from wrapping. "[]" passes it and is refused by parse_ipv6,
    // which finds no pieces.
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    Host host{HostKind::ipv6, {}};
    append_ipv6(host.text, *address);
    return host;
  }
  if (is_opaque) return parse_opaque_host(input);
  if (auto plain = parse_plain_ascii_domain(input)) return plain;
  std::string decoded;
  if (input.find('%') != std::string_view::npos) {
    // decoded is declared outside this block because input now points into it: "ex%61mple.com"
    // goes on as "example.com".
    decoded = percent_decode(input);
    input = decoded;
  }
  auto ascii = domain_to_ascii(input, false);
  if (!ascii) return std::nullopt;
  // Checked on the final text, because decoding can bring in forbidden bytes: "a%2Fb" has become
  // "a/b" by now and is refused here.
  for (char c : *ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    Host host{HostKind::ipv4, {}};
    append_ipv4(host.text, *address);
    return host;
  }
  return Host{HostKind::domain, std::move(*ascii)};
}

}  // namespace qovi::url
