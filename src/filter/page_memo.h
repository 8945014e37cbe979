#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "filter/image_format.h"
#include "filter/request_type.h"
#include "filter/site.h"
#include "filter/url_host.h"

namespace qovi::filter {

// A host's suffix hashes, worked out on first need.
struct HostNames {
  HostSuffixes suffixes;
  bool known = false;
};

// Which of the page host and its parents may stand in some rule's domain list (bit i for
// suffix i), asked once per page.
struct ListedSuffixes {
  static_assert(HostSuffixes::kMaxSuffixes <= 32);
  bool known = false;
  std::uint32_t bits = 0;
  // By index and request type: whether the domain lists of its untokened rules with included
  // domains name the page; 0 until asked, 1 none, 2 some.
  std::uint8_t typed[image::kIndexCount][kRequestTypeCount] = {};
};

// What the checks of one page work out from its URL and the engine alone: its host and parents,
// which of them the lists name, and whether the page's own exceptions lift its requests. A
// Checker keeps it for the next request, which mostly comes from the same page.
class PageMemo {
 public:
  // Whether the page excepts its requests: by "$document", or the generic block rules by
  // "$genericblock"; -1 until asked.
  enum Exception : std::size_t { kDocument, kGenericblock, kExceptions };

  // keep: whether the page URL is copied, so that a later check can find it the same page.
  // The URL copy and the names are written by the first use().
  // cppcheck-suppress uninitMemberVar
  explicit PageMemo(bool keep) : keep_(keep) {
    if (keep) sites.emplace();
  }

  // The memo of page url: the one held when url is its page, else one started afresh. The
  // host is a view into url.
  void use(std::string_view url) {
    // An empty view may hold no pointer, which memcmp and memcpy must not be given.
    if (kept_ && url.size() == size_ && (size_ == 0 || std::memcmp(url.data(), url_, size_) == 0)) {
      host_.host = url.substr(host_begin_, host_.host.size());
      return;
    }
    host_ = read_host(url);
    host_begin_ = host_.host.empty() ? 0 : static_cast<std::size_t>(host_.host.data() - url.data());
    names.known = false;
    listed = ListedSuffixes{};
    for (std::int8_t& e : excepted) e = -1;
    kept_ = keep_ && url.size() <= kMaxUrl;
    if (kept_) {
      size_ = url.size();
      if (size_ != 0) std::memcpy(url_, url.data(), size_);
    }
  }

  const UrlHost& host() const { return host_; }

  HostNames names;
  ListedSuffixes listed;
  std::int8_t excepted[kExceptions] = {-1, -1};
  // Of every page and request host, for a memo that is kept: one used once would be cleared for
  // nothing.
  std::optional<SiteCache> sites;

 private:
  static constexpr std::size_t kMaxUrl = 2048;  // a longer page is worked out at each check
  bool keep_;
  bool kept_ = false;
  UrlHost host_;
  std::size_t host_begin_ = 0;
  std::size_t size_ = 0;
  char url_[kMaxUrl];
};

}  // namespace qovi::filter
