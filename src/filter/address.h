#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filter/hashing.h"
#include "filter/page_memo.h"
#include "filter/pattern_match.h"
#include "filter/site.h"
#include "filter/tokens.h"
#include "filter/url_host.h"

namespace qovi::filter {

// One URL of a check with the parts of it the rules look at, each worked out on first need and
// kept on the stack: nothing here allocates.
class Address {
  // First, so that it is built before the members worked out from it.
  const UrlHost at_;

 public:
  // read_host's answer is built in place: copied out of its return slot, it cost a stalled load.
  // The token and lowered buffers are filled on first need; clearing them would cost a check.
  // cppcheck-suppress uninitMemberVar
  explicit Address(std::string_view u) : at_(read_host(u)), url(u) { find_span(); }
  // A URL whose host was read before, and whose suffixes go to names, shared with other checks.
  // cppcheck-suppress uninitMemberVar
  Address(std::string_view u, const UrlHost& at, HostNames& names)
      : at_(at), url(u), names_(&names) {
    find_span();
  }
  Address(const Address&) = delete;
  Address& operator=(const Address&) = delete;

  std::string_view host() const { return at_.host; }
  const HostSuffixes& suffixes() {
    if (!names_->known) {
      if (at_.dots_known) {
        short_host_suffixes(at_.host, at_.dots, names_->suffixes);
      } else {
        host_suffixes(url, at_.host, names_->suffixes);
      }
      names_->known = true;
    }
    return names_->suffixes;
  }
  const UrlTokens& tokens() {
    if (!have_tokens_) read_tokens();
    return tokens_;
  }
  // Before the tokens are first read: those that fail it are left out of tokens().passing.
  void filter_tokens_by(TokenFilter f) { token_filter_ = f; }

  // Whether a label of the host opens with this lower-case byte: where a "||" pattern may start.
  bool opens_label(std::uint8_t c) {
    if (!have_starts_) find_label_starts();
    return ((starts_[c / 64] >> (c % 64)) & 1) != 0;
  }

  // Lower-cased patterns are compared byte for byte with one lower-cased copy of the URL, made
  // with its tokens; a URL too long for the copy is compared case-blind where it lies.
  bool fits_lowered() const { return url.size() <= kMaxLoweredUrl; }
  std::string_view lowered() {
    if (!have_tokens_) read_tokens();
    return {lowered_, url.size()};
  }

  const std::string_view url;
  HostSpan span;

 private:
  void find_span() {
    if (!at_.host.empty()) {
      span.begin = static_cast<std::size_t>(at_.host.data() - url.data());
      span.end = span.begin + at_.host.size();
    }
  }
  // Once a check, and kept out of the gate tests that ask for it.
  [[gnu::noinline]] void find_label_starts() {
    std::string_view host = at_.host;
    auto start = [this, host](std::size_t i) {
      auto c = static_cast<std::uint8_t>(ascii_lower(host[i]));
      starts_[c / 64] |= std::uint64_t{1} << (c % 64);
    };
    if (!host.empty()) start(0);
    if (at_.dots_known) {
      // A host's few dots, rather than each of its bytes.
      for (std::uint64_t d = at_.dots; d != 0; d &= d - 1) {
        auto i = static_cast<std::size_t>(std::countr_zero(d)) + 1;
        if (i < host.size()) start(i);
      }
    } else {
      for (std::size_t i = 1; i < host.size(); ++i) {
        if (host[i - 1] == '.') start(i);
      }
    }
    have_starts_ = true;
  }
  void read_tokens() {
    lower_url_tokens(url, lowered_, tokens_, token_filter_);
    have_tokens_ = true;
  }
  HostNames own_names_;
  HostNames* names_ = &own_names_;
  UrlTokens tokens_;
  TokenFilter token_filter_;
  char lowered_[kMaxLoweredUrl + kLoweredSlack];  // the lowered URL, then zeros
  std::uint64_t starts_[4] = {};
  bool have_starts_ = false;
  bool have_tokens_ = false;
};

}  // namespace qovi::filter
