/*
 * Turns query text into name and value pairs and back. Parsing cuts at each "&", then at the first
 * "=", and only then decodes the two halves, so an encoded "&" or "=" stays data.
 */
#include "url/form_urlencoded.h"

#include "url/percent_encode.h"

namespace qovi::url {

namespace {

std::string decode_component(std::string_view text) {
  std::string plus_as_space(text);
  for (char& c : plus_as_space) {
    // Done before percent_decode, so that a plus sent as "%2B" does not become a space.
    if (c == '+') c = ' ';
  }
  return utf8_replace_invalid(percent_decode(plus_as_space));
}

}  // namespace

QueryPairs form_urlencoded_parse(std::string_view input) {
  QueryPairs pairs;
  while (!input.empty()) {
    std::size_t amp = input.find('&');
    std::string_view sequence = input.substr(0, amp);
    // At npos, amp + 1 would wrap to 0 and the loop would never end.
    input = amp == std::string_view::npos ? std::string_view{} : input.substr(amp + 1);
    if (sequence.empty()) continue;
    std::size_t eq = sequence.find('=');
    std::string_view name = sequence.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : sequence.substr(eq + 1);
    pairs.emplace_back(decode_component(name), decode_component(value));
  }
  return pairs;
}

std::string form_urlencoded_serialize(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Each pair writes at least "=", so a non-empty out means that a pair came before.
    if (!out.empty()) out += '&';
    percent_encode_append(out, name, EncodeSet::form_urlencoded, true);
    out += '=';
    percent_encode_append(out, value, EncodeSet::form_urlencoded, true);
  }
  return out;
}

std::optional<std::string> last_value(const QueryPairs& pairs, std::string_view name) {
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

}  // namespace qovi::url
