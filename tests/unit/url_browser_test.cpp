// The browser's own uses of the URL library.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "url/form_urlencoded.h"
#include "url/serialized_host.h"
#include "url/url.h"

namespace {

using qovi::url::parse;

TEST(UrlBrowser, BareWordsAreNoAbsoluteUrl) {
  // Tabs answer "URL invalide: " for these.
  for (const char* input : {"bonjour", "exemple.fr", "www.exemple.fr/page", "", "   ", "//x"}) {
    EXPECT_FALSE(parse(input)) << input;
  }
  EXPECT_TRUE(parse("https://exemple.fr"));
}

TEST(UrlBrowser, FailuresTellTheirReason) {
  struct Case {
    const char* input;
    const char* reason;
  };
  const Case cases[] = {
      {"pas une adresse", "schéma manquant"},       {"https://", "hôte manquant"},
      {"https://user@", "hôte manquant"},           {"http://:80/", "hôte manquant"},
      {"https://a b.fr/", "hôte invalide"},         {"https://[::1/", "hôte invalide"},
      {"https://a.fr:99999/", "port hors limites"}, {"https://a.fr:8x/", "port invalide"},
  };
  for (const Case& c : cases) {
    // A fresh string for each case keeps an earlier reason from passing as this one's.
    std::string failure;
    EXPECT_FALSE(parse(c.input, nullptr, failure)) << c.input;
    EXPECT_EQ(failure, c.reason) << c.input;
  }
  // Success leaves the reason untouched, so callers must go by the returned value and not by an
  // empty string.
  std::string failure = "unchanged";
  EXPECT_TRUE(parse("https://a.fr:8080/", nullptr, failure));
  EXPECT_EQ(failure, "unchanged");
}

TEST(UrlBrowser, OriginsOfHttpAndHttpsFoldDefaultPorts) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"http://exemple.fr/a", "http://exemple.fr:80/b?x", true},
      {"https://exemple.fr", "https://EXEMPLE.fr:443/", true},
      {"http://exemple.fr", "https://exemple.fr", false},
      {"http://exemple.fr", "http://exemple.fr:8080", false},
      {"https://exemple.fr:80", "https://exemple.fr", false},
      {"https://a.exemple.fr", "https://exemple.fr", false},
      {"https://user:pw@exemple.fr/", "https://exemple.fr/x", true},
  };
  for (const Case& c : cases) {
    auto a = parse(c.a);
    auto b = parse(c.b);
    // Both must have parsed before their origins are read through the optionals.
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(same_origin(a->origin(), b->origin()), c.same) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(parse("https://exemple.fr:443/x")->origin().serialize(), "https://exemple.fr");
  EXPECT_EQ(parse("http://exemple.fr:8080/x")->origin().serialize(), "http://exemple.fr:8080");
}

TEST(UrlBrowser, OpaqueOriginsAreNeverEqual) {
  for (const char* input : {"data:text/plain,x", "file:///home/a", "about:blank", "sc://h/"}) {
    auto a = parse(input);
    ASSERT_TRUE(a) << input;
    qovi::url::Origin origin = a->origin();
    EXPECT_TRUE(origin.is_opaque()) << input;
    EXPECT_EQ(origin.serialize(), "null");
    // An opaque origin does not even match itself. Comparing serialized text instead would go
    // wrong, because each of them prints "null".
    EXPECT_FALSE(same_origin(origin, origin)) << input;
    EXPECT_FALSE(same_origin(origin, parse(input)->origin())) << input;
  }
}

TEST(UrlBrowser, QueryPairsKeepDuplicatesAndLastWins) {
  // The empty piece in "&&" gives no pair, "q" gets an empty value and "=v" an empty name.
  auto pairs = qovi::url::form_urlencoded_parse("a=1&b=2&&a=3&q&=v");
  const qovi::url::QueryPairs want = {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"q", ""}, {"", "v"}};
  EXPECT_EQ(pairs, want);
  EXPECT_EQ(qovi::url::last_value(pairs, "a"), "3");
  // A name with an empty value is found, while a name that is absent gives nullopt. Names are
  // case-sensitive.
  EXPECT_EQ(qovi::url::last_value(pairs, "q"), "");
  EXPECT_EQ(qovi::url::last_value(pairs, "A"), std::nullopt);
}

TEST(UrlBrowser, QueryPairsDecodePlusAndPercent) {
  struct Case {
    const char* query;
    const char* value;
  };
  // Plus becomes a space before percent escapes are decoded, so %2B stays a plus. Broken escapes
  // such as %zz are kept as text, and the byte FF, invalid in UTF-8, becomes U+FFFD.
  const Case cases[] = {
      {"v=a+b", "a b"},
      {"v=a%2Bb", "a+b"},
      {"v=100%25", "100%"},
      {"v=%zz%4", "%zz%4"},
      {"v=%", "%"},
      {"v=caf%C3%A9", "caf\xC3\xA9"},
      {"v=%FF", "\xEF\xBF\xBD"},
      {"v=a%3Db%26c", "a=b&c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qovi::url::last_value(qovi::url::form_urlencoded_parse(c.query), "v"), c.value)
        << c.query;
  }
}

TEST(UrlBrowser, QueryPairsSerialiseSpaceAsPlus) {
  const qovi::url::QueryPairs pairs = {
      {"q", "chats noirs"}, {"safe", "a+b&c=d"}, {"t", "100% é*-._~"}};
  std::string query = qovi::url::form_urlencoded_serialize(pairs);
  // Of the marks in the last value only *, -, . and _ stay; ~ is escaped, and é becomes its two
  // UTF-8 bytes.
  EXPECT_EQ(query, "q=chats+noirs&safe=a%2Bb%26c%3Dd&t=100%25+%C3%A9*-._%7E");
  EXPECT_EQ(qovi::url::form_urlencoded_parse(query), pairs);
}

TEST(UrlBrowser, HostSetterRewritesTheHostOnly) {
  auto url = parse("https://www.exemple.fr:8443/search?q=x#r");
  ASSERT_TRUE(url);
  // set_hostname leaves port 8443 alone. set_host also takes a port, and 443 then vanishes from
  // the href as the https default.
  EXPECT_TRUE(url->set_hostname("safe.exemple.fr"));
  EXPECT_EQ(url->href(), "https://safe.exemple.fr:8443/search?q=x#r");
  EXPECT_TRUE(url->set_host("other.fr:443"));
  EXPECT_EQ(url->href(), "https://other.fr/search?q=x#r");
  // A refused host leaves the URL as it was.
  EXPECT_FALSE(url->set_host("bad host"));
  EXPECT_EQ(url->hostname(), "other.fr");
  // A data URL has an opaque path and so no place for a host.
  auto data = parse("data:text/plain,x");
  EXPECT_FALSE(data->set_host("exemple.fr"));
}

TEST(UrlBrowser, SerializedHostOfHrefs) {
  struct Case {
    const char* href;
    const char* host;
  };
  // The host ends at a slash, ?, # or port, but colons inside brackets belong to it. A "//" later
  // in the text, as in "data:text/plain,//x", starts no host. Text that is no URL gives an empty
  // host, just like a URL without one.
  const Case cases[] = {
      {"https://user:pw@www.exemple.fr:8443/p?q#f", "www.exemple.fr"},
      {"http://a%40b@c.fr/", "c.fr"},
      {"https://exemple.fr?x=/", "exemple.fr"},
      {"https://exemple.fr#/x", "exemple.fr"},
      {"http://[::1]:8080/", "[::1]"},
      {"http://[2001:db8::1]/", "[2001:db8::1]"},
      {"ws://192.168.0.1:81", "192.168.0.1"},
      {"http://u:p@[::1]:80/", "[::1]"},
      {"https://un.tres.long.sous-domaine.exemple.fr/", "un.tres.long.sous-domaine.exemple.fr"},
      {"sc://exemple-long.fr:8080", "exemple-long.fr"},
      {"sc://exemple.fr#f", "exemple.fr"},
      {"sc://a:1", "a"},
      {"sc://h", "h"},
      {"git+ssh://moi@c.fr/", "c.fr"},
      {"file:///etc/hosts", ""},
      {"data:text/plain,//x", ""},
      {"sc:/.//x", ""},
      {"pas une url", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(qovi::url::serialized_host(c.href), c.host) << c.href;
}

}  // namespace
