#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "filter/hashing.h"
#include "filter/pattern_match.h"
#include "filter/site.h"
#include "filter/tokens.h"
#include "url/serialized_host.h"

namespace qovi::filter {

// One URL of a check with the parts of it the rules look at, each worked out on first need and
// kept on the stack: nothing here allocates.
class Address {
 public:
  explicit Address(std::string_view u) : url(u), host(url::serialized_host(u)) {
    if (!host.empty()) {
      span.begin = static_cast<std::size_t>(host.data() - url.data());
      span.end = span.begin + host.size();
    }
  }
  Address(const Address&) = delete;
  Address& operator=(const Address&) = delete;

  const HostSuffixes& suffixes() {
    if (!have_suffixes_) host_suffixes(host, suffixes_);
    have_suffixes_ = true;
    return suffixes_;
  }
  const UrlTokens& tokens() {
    if (!have_tokens_) {
      if (fits_lowered()) {
        lowered_url_tokens(lowered(), tokens_);
      } else {
        url_tokens(url, tokens_);
      }
    }
    have_tokens_ = true;
    return tokens_;
  }

  // Lower-cased patterns are compared byte for byte with one lower-cased copy of the URL, made
  // once per check; a URL too long for the copy is compared case-blind where it lies.
  bool fits_lowered() const { return url.size() <= kMaxLowered; }
  std::string_view lowered() {
    if (!have_lowered_) {
      ascii_lower_copy(url, lowered_);
      std::memset(lowered_ + url.size(), 0, kLoweredSlack);  // read whole words past the end
      have_lowered_ = true;
    }
    return {lowered_, url.size()};
  }

  const std::string_view url;
  const std::string_view host;
  HostSpan span;

 private:
  static constexpr std::size_t kMaxLowered = kMaxLoweredUrl;
  static constexpr std::size_t kLoweredSlack = 8;
  HostSuffixes suffixes_;
  UrlTokens tokens_;
  char lowered_[kMaxLowered + kLoweredSlack];
  bool have_suffixes_ = false;
  bool have_tokens_ = false;
  bool have_lowered_ = false;
};

}  // namespace qovi::filter
