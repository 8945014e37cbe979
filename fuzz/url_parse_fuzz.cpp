// serialise(parse(x)) must be a fixed point, with and without a base, and the cheap host of
// the result must agree with the parsed host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/form_urlencoded.h"
#include "url/serialized_host.h"
#include "url/url.h"

namespace {

void check_fixed_point(const qovi::url::Url& url) {
  std::string href = url.href();
  auto again = qovi::url::parse(href);
  if (!again || again->href() != href) std::abort();
  if (qovi::url::serialized_host(href) != url.hostname()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto url = qovi::url::parse(input)) check_fixed_point(*url);
  static const auto base = qovi::url::parse("https://user:pw@www.exemple.fr:8443/a/b/c?q=1#f");
  if (auto url = qovi::url::parse(input, &*base)) {
    check_fixed_point(*url);
    auto copy = *url;
    copy.set_host(input.substr(0, input.size() / 2));
    check_fixed_point(copy);
  }
  auto pairs = qovi::url::form_urlencoded_parse(input);
  if (qovi::url::form_urlencoded_parse(qovi::url::form_urlencoded_serialize(pairs)) != pairs) {
    std::abort();
  }
  return 0;
}
