// The check reads a URL's host with its own reader and hashes the host's names where they lie in
// the URL; both must agree with the plain forms (url::serialized_host, domain_hash of each name)
// on every input, whichever path the URL takes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "filter/address.h"
#include "filter/hashing.h"
#include "filter/site.h"
#include "filter/url_host.h"
#include "url/serialized_host.h"

namespace qovi::filter {
namespace {

// The host and each parent, most specific first, as the rules' domains are hashed.
std::vector<std::uint64_t> names_hashed_alone(std::string_view host) {
  std::vector<std::uint64_t> hashes;
  for (std::size_t p = 0; p < host.size() && hashes.size() < HostSuffixes::kMaxSuffixes;) {
    hashes.push_back(domain_hash(host.substr(p)));
    std::size_t dot = host.find('.', p);
    if (dot == std::string_view::npos) break;
    p = dot + 1;
  }
  return hashes;
}

void expect_same_host(const std::string& url) {
  std::string_view expected = url::serialized_host(url);
  UrlHost read = read_host(url);
  EXPECT_EQ(read.host, expected) << url;
  if (!expected.empty()) {
    EXPECT_EQ(read.host.data(), expected.data()) << url;
  }
  if (read.dots_known) {
    for (std::size_t i = 0; i < read.host.size(); ++i) {
      EXPECT_EQ((read.dots >> i) & 1, read.host[i] == '.' ? 1u : 0u) << url << " at " << i;
    }
    EXPECT_EQ(read.dots >> read.host.size(), 0u) << url;
  }
  Address address(url);
  const HostSuffixes& s = address.suffixes();
  std::vector<std::uint64_t> names = names_hashed_alone(expected);
  EXPECT_EQ(std::vector<std::uint64_t>(s.hashes, s.hashes + s.count), names) << url;
}

TEST(FilterUrlHost, OddUrlsReadAsTheFullReaderDoes) {
  const std::string kUrls[] = {
      "https://user:pass@example.com/path/to/some/page.html",
      "https://user@a.example.com:8443/path/to/some/page.html",
      "https://a@b@c.example.com/path/to/some/page.html?x=1",
      "https://example.com:8080/path/to/some/page.html?x=1",
      "https://example.com:/path/to/some/page.html?x=1&y=2",
      "https://[2001:db8::1]/path/to/some/page.html?x=1",
      "https://[2001:db8::1]:8443/path/to/some/page.html?x=1",
      "https://[::1]/",
      "https://Ads.Example.COM/Path/To/Some/Page.HTML?Q=1",
      "HTTPS://ADS.EXAMPLE.COM/path/to/some/page.html?q=1",
      "http:///path/to/some/page/without/host.html",
      "https://?q=1&some=more&text=to&pass=the&window",
      "https://#fragment-only-with-some-more-text-here",
      "file:///home/user/some/long/path/file.html",
      "about:blank",
      "about:blank#and-a-long-fragment-after-it-too",
      "data:text/html,<p>https://example.com/inside</p>",
      "blob:https://example.com/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
      "wss://live.example.com/socket?token=0123456789abcdef",
      "ws://live.example.com/socket?token=0123456789abcdef",
      "ftp://files.example.com/pub/some/long/path/file.tar.gz",
      "https://.example.com./path/to/some/page.html",
      "https://a..b.example.com/path/to/some/page.html",
      "https://trailing.dot.example.com./",
      "https://192.168.0.1/path/to/some/page.html",
      "https://xn--caf-dma.example.fr/path/to/some/page.html",
      "https://\xc3\xa9t\xc3\xa9.example.fr/path/to/some/page.html",
      "https://example.com",
      "https://a.b/",
      "",
      "https://",
      "http://",
  };
  for (const std::string& url : kUrls) expect_same_host(url);
}

// Every host length around the reader's window of 32 bytes and the hash's groups of 8, in URLs
// that end just after the host or go on, so that the window meets each end of the URL.
TEST(FilterUrlHost, HostsOfEveryLengthNearTheWindow) {
  const std::string kLabels = "abcdefg.hijklmn.opqrstu.vwxyz01.23456789.abcdefg.hijk";
  const std::string kTails[] = {"", "/", "/p", "/" + std::string(40, 'p'), ":443/x", "?q=1", "#f"};
  for (const char* scheme : {"http://", "https://"}) {
    for (std::size_t length = 1; length <= 42; ++length) {
      for (std::size_t start : {std::size_t{0}, std::size_t{5}}) {
        for (const std::string& tail : kTails) {
          expect_same_host(scheme + kLabels.substr(start, length) + tail);
        }
      }
    }
  }
}

// The host table homes a key by its low bits: sibling names that differ only in their first byte,
// wherever that byte falls in its group of eight, must not share them.
TEST(FilterDomainHash, NamesDifferingInTheirFirstByteSpreadOverTheLowBits) {
  for (std::size_t length = 9; length <= 16; ++length) {
    std::string rest = "." + std::string(length - 6, 'x') + ".com";
    std::vector<std::uint64_t> low;
    for (char c = 'a'; c <= 'z'; ++c) low.push_back(domain_hash(c + rest) & 0xfffff);
    std::sort(low.begin(), low.end());
    EXPECT_EQ(std::adjacent_find(low.begin(), low.end()), low.end()) << "length " << length;
  }
}

// Far more hosts than the cache holds, asked in turn and again: every answer is the suffix
// list's, whichever host held the entry before. Some hosts sit under public suffixes that are
// not top-level domains, where the registrable domain has three labels or more.
TEST(FilterSiteCache, AnswersAsTheSuffixListWhateverItHeldBefore) {
  const psl_ctx_st* psl = builtin_suffix_list();
  std::vector<std::string> hosts;
  for (int i = 0; i < 150; ++i) {
    hosts.push_back("cdn" + std::to_string(i) + ".example" + std::to_string(i % 7) + ".co.uk");
    hosts.push_back("user" + std::to_string(i) + ".github.io");
    hosts.push_back("a.b" + std::to_string(i) + ".example.com");
  }
  SiteCache cache;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < hosts.size(); i += round + 1) {
      const std::string& host = hosts[i];
      EXPECT_EQ(cache.registrable_domain(psl, host, domain_hash(host)),
                registrable_domain(psl, host))
          << host;
    }
  }
  // A host hashing to 0 is never kept, so another with that hash is not given its answer.
  EXPECT_EQ(cache.registrable_domain(psl, "a.example.org", 0), "example.org");
  EXPECT_EQ(cache.registrable_domain(psl, "b.example.co.uk", 0), "example.co.uk");
  // Two hosts sharing a hash: a kept answer longer than the second host is not handed to it.
  EXPECT_EQ(cache.registrable_domain(psl, "cdn.a-rather-long-example.co.uk", 42),
            "a-rather-long-example.co.uk");
  EXPECT_EQ(cache.registrable_domain(psl, "x.io", 42), "x.io");
}

}  // namespace
}  // namespace qovi::filter
