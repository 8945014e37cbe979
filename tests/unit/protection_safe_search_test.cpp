// SafeSearch parameters, the results-address rebuild and the load-start actions of kids mode.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "protection/kid_scripts.h"
#include "protection/safe_search.h"
#include "url/url.h"

namespace qovi {
namespace {

// Checks how an address is turned into its SafeSearch form. The tables first ask which parameter a
// results address must carry, then hand that answer to the rebuild, so the rebuild cases depend on
// the lookup being right. The kids mode part passes addresses in at load start and expects a
// restricted mode mark, a replacement address or nothing. The last part looks at the text of the
// generated scripts, where addresses and values end up inside JavaScript.
struct ParamCase {
  const char* url;
  std::optional<SafeSearchParam> param;
};

TEST(SafeSearchParam, Table) {
  const std::optional<SafeSearchParam> none;
  const ParamCase cases[] = {
      {"https://duckduckgo.com/?q=chat", SafeSearchParam{"kp", "1"}},
      {"https://duckduckgo.com/?q=", SafeSearchParam{"kp", "1"}},
      {"https://duckduckgo.com/", none},
      {"https://html.duckduckgo.com/?q=x", none},
      {"https://www.google.com/search?q=x", SafeSearchParam{"safe", "active"}},
      {"https://www.google.fr/search?q=x", SafeSearchParam{"safe", "active"}},
      {"https://google.co.uk/search", SafeSearchParam{"safe", "active"}},
      {"https://images.google.de/search?q=x", SafeSearchParam{"safe", "active"}},
      {"https://www.google.com/maps?q=x", none},
      {"https://www.google.com/search/", none},
      {"https://notgoogle.com/search?q=x", none},
      {"https://www.bing.com/search?q=x", SafeSearchParam{"adlt", "strict"}},
      {"https://www.bing.com/images/search?q=x", SafeSearchParam{"adlt", "strict"}},
      {"https://bing.com/", none},
      {"https://notbing.com/search", none},
      {"https://www.qwant.com/?q=x", SafeSearchParam{"s", "2"}},
      {"https://lite.qwant.com/?q=x", SafeSearchParam{"s", "2"}},
      {"https://fr.search.yahoo.com/search?p=x", SafeSearchParam{"vm", "r"}},
      {"https://search.yahoo.com/search;_ylt=1?p=x", SafeSearchParam{"vm", "r"}},
      {"https://yahoo.com/search?p=x", none},
      {"https://www.ecosia.org/search?q=x", SafeSearchParam{"safesearch", "2"}},
      {"https://safesearch.brave.com/search?q=x", SafeSearchParam{"safesearch", "strict"}},
      {"https://search.brave.com/search?q=x", none},
      {"https://www.google.com./search?q=x", SafeSearchParam{"safe", "active"}},
      {"about:blank", none},
      {"not a url", none},
  };
  for (const ParamCase& c : cases) EXPECT_EQ(safe_search_param(c.url), c.param) << c.url;
}

struct RebuildCase {
  const char* url;
  // nullopt means the address already complies and is to be left alone, not that the rebuild
  // failed.
  std::optional<std::string> rebuilt;
};

TEST(SafeSearchRebuild, Table) {
  // A wrong value is dropped from its place and the right one goes to the end of the query, before
  // the fragment: safe=off&q=a+b becomes q=a+b&safe=active. An address with safe=off followed by
  // safe=active already complies. A rebuild also normalises the rest: %20 becomes + and the empty
  // piece in q=a&&kp=-2 disappears.
  const RebuildCase cases[] = {
      {"https://www.google.com/search?q=chat", "https://www.google.com/search?q=chat&safe=active"},
      {"https://www.google.com/search?safe=off&q=a+b",
       "https://www.google.com/search?q=a+b&safe=active"},
      {"https://www.google.com/search?q=caf%C3%A9%20noir&hl=fr#top",
       "https://www.google.com/search?q=caf%C3%A9+noir&hl=fr&safe=active#top"},
      {"https://www.google.com/search?q=x&safe=active", std::nullopt},
      {"https://www.google.com/search?safe=off&q=x&safe=active", std::nullopt},
      {"https://www.google.com/search", "https://www.google.com/search?safe=active"},
      {"https://duckduckgo.com/?q=a&&kp=-2", "https://duckduckgo.com/?q=a&kp=1"},
  };
  for (const RebuildCase& c : cases) {
    auto url = url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    auto param = safe_search_param(*url);
    ASSERT_TRUE(param) << c.url;
    auto rebuilt = with_safe_search(*url, *param);
    EXPECT_EQ(rebuilt, c.rebuilt) << c.url;
    if (rebuilt) {
      // The rebuilt address goes through a second time and must need no change, or a load replaced
      // by it would be replaced again without end.
      auto again = url::parse(*rebuilt);
      ASSERT_TRUE(again);
      EXPECT_EQ(with_safe_search(*again, *param), std::nullopt) << "idempotent: " << *rebuilt;
    }
  }
}

TEST(SafeSearchRebuild, FiveThousandParametersKeepTheirOrder) {
  std::string address = "https://www.bing.com/search?q=x";
  for (int i = 0; i < 5000; ++i) address += "&p" + std::to_string(i) + "=" + std::to_string(i);
  auto url = url::parse(address);
  ASSERT_TRUE(url);
  auto rebuilt = with_safe_search(*url, {"adlt", "strict"});
  ASSERT_TRUE(rebuilt);
  // The original text must come back byte for byte with the new pair at its end: p0 to p4999
  // neither sorted nor lost.
  EXPECT_EQ(*rebuilt, address + "&adlt=strict");
}

TEST(KidStartAction, RestrictedModeRedirectsAndReplacements) {
  using Kind = KidStartAction::Kind;
  auto video = kid_start_action("https://m.youtube.com/watch?v=1");
  ASSERT_TRUE(video);
  EXPECT_EQ(video->kind, Kind::restricted_mode);
  EXPECT_FALSE(kid_start_action("https://notyoutube.com/"));

  auto brave = kid_start_action("https://search.brave.com/search?q=x#a");
  ASSERT_TRUE(brave);
  EXPECT_EQ(brave->kind, Kind::replace);
  EXPECT_EQ(brave->url, "https://safesearch.brave.com/search?q=x#a");

  // The value images is not active, so having some value for safe is not enough to be left alone.
  auto google = kid_start_action("https://www.google.fr/search?q=x&safe=images");
  ASSERT_TRUE(google);
  EXPECT_EQ(google->url, "https://www.google.fr/search?q=x&safe=active");
  EXPECT_FALSE(kid_start_action(google->url)) << "the replaced load is not replaced again";
  EXPECT_FALSE(kid_start_action("https://example.org/search?q=x"));
  EXPECT_FALSE(kid_start_action("data:text/html,hi"));
}

TEST(KidScripts, AddressesAndParametersAreQuotedAsJson) {
  // The double quote must come out escaped or it would end the string literal. The single quote
  // may pass as it is, since the literal stands in double quotes.
  EXPECT_EQ(location_replace_script("https://a.example/?q=\"');alert(1)//"),
            "location.replace(\"https://a.example/?q=\\\"');alert(1)//\");");
  // The arguments arrive already quoted as JSON and land unchanged in the closing call, so a bare
  // word passed here would become an identifier in the script.
  const std::string keeper = safe_search_keeper_script("\"safe\"", "\"active\"");
  EXPECT_NE(keeper.find("__qoviSS"), std::string::npos);
  EXPECT_TRUE(keeper.ends_with("})(\"safe\", \"active\");")) << keeper;
  EXPECT_NE(kid_text_filter_script().find("__qoviKidTxt"), std::string::npos);
  EXPECT_NE(youtube_restricted_script().find("f2=8000000"), std::string::npos);
}

}  // namespace
}  // namespace qovi
