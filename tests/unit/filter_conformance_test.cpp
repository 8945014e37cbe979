// Rule syntax as the lists write it: each case builds an engine from a few lines and checks one
// request, through the built engine and through a copy of its image loaded as a web process would.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "filter/engine.h"
#include "filter/image_format.h"
#include "filter/line_parser.h"
#include "filter/site.h"
#include "filter/tokens.h"

namespace qovi::filter {
namespace {

struct Case {
  const char* name;
  std::vector<std::string_view> lines;
  std::string_view url;
  std::string_view page;
  RequestType type;
  bool blocked;
};

bool decide(const std::vector<std::string_view>& lines, const Request& r) {
  FilterSet set;
  set.add_lines(lines);
  Engine built = Engine::build(set);
  std::vector<std::byte> copy(built.image().begin(), built.image().end());
  EngineLoad loaded = Engine::load(copy);
  EXPECT_TRUE(loaded.engine) << loaded.error;
  bool decision = built.check(r);
  if (loaded.engine) {
    EXPECT_EQ(loaded.engine->check(r), decision) << "image disagrees";
  }
  // A checker that met another page first, then this one twice from two copies of its URL.
  Checker checker(built);
  checker.check({"https://other.example/", "https://elsewhere.example/a", RequestType::image});
  std::string page(r.source_url);
  EXPECT_EQ(checker.check(r), decision) << "checker on a new page";
  EXPECT_EQ(checker.check({r.url, page, r.type}), decision) << "checker on the same page";
  return decision;
}

constexpr auto S = RequestType::script;
constexpr auto I = RequestType::image;

const Case kCases[] = {
    // Substrings, "*" and "^".
    {"substring", {"/banner/ads/"}, "https://x.com/banner/ads/1.png", "", I, true},
    {"substring missing", {"/banner/ads/"}, "https://x.com/banner/ad/1.png", "", I, false},
    {"wildcard", {"/ads/*/img"}, "https://x.com/ads/123/img.png", "", I, true},
    {"wildcard order", {"/img*/ads/"}, "https://x.com/ads/img/", "", I, false},
    {"separator before query", {"/ad^"}, "https://x.com/ad?x=1", "", I, true},
    {"separator is not a letter", {"/ad^"}, "https://x.com/adx", "", I, false},
    {"separator is not a dot", {"/ad^"}, "https://x.com/ad.png", "", I, false},
    {"separator at the end", {"/ad^"}, "https://x.com/ad", "", I, true},
    {"case blind", {"/AdBanner."}, "https://x.com/ADBANNER.js", "", S, true},
    // Rules are filed under a rarer word than the common ones every address carries.
    {"only common words", {"/API/V1/"}, "https://x.com/api/v1/x", "", S, true},
    {"number and common word", {"/js/2024/"}, "https://x.com/JS/2024/a.js", "", S, true},
    {"common word beside a rare one",
     {"/static/adframe/"},
     "https://x.com/STATIC/AdFrame/",
     "",
     S,
     true},
    {"common word present, rare one not",
     {"/static/adframe/"},
     "https://x.com/static/a/",
     "",
     S,
     false},
    {"match-case exact", {"/AdBanner.$match-case"}, "https://x.com/AdBanner.js", "", S, true},
    {"match-case other case", {"/AdBanner.$match-case"}, "https://x.com/adbanner.js", "", S, false},
    // A run that starts a token may go on in the URL; after "*" it may sit inside one.
    {"run starts a longer token",
     {"/api/pagevisit"},
     "https://x.com/api/pagevisits?a=1",
     "",
     S,
     true},
    {"run after a wildcard", {"/api/*agevisit"}, "https://x.com/api/pagevisits", "", S, true},
    {"run open at the start", {"agevisit/"}, "https://x.com/pagevisit/", "", S, true},
    {"run after a separator mark", {"/api^pagevisit"}, "https://x.com/api?pagevisits", "", S, true},
    {"run at the host anchor", {"||adserv"}, "https://adserver.x.com/a.js", "", S, true},
    {"run at the start anchor", {"|https://trackin"}, "https://tracking.x.com/", "", S, true},
    {"run of another case", {"/API/PageVisit"}, "https://x.com/api/PAGEVISITS", "", S, true},
    {"match-case run", {"/API/PageVisit$match-case"}, "https://x.com/API/PageVisits", "", S, true},
    {"run that starts no token", {"/api/pagevisit"}, "https://x.com/api/apagevisits", "", S, false},
    // Anchors.
    {"start anchor", {"|https://ads."}, "https://ads.x.com/", "", S, true},
    {"start anchor elsewhere", {"|https://ads."}, "https://x.com/?u=https://ads.y", "", S, false},
    {"pipe inside the pattern",
     {"/addyn|*;adtech;"},
     "https://x.com/addyn|3.0|5;adtech;",
     "",
     S,
     true},
    {"pipe inside the pattern is no anchor",
     {"/addyn|*;adtech;"},
     "https://x.com/addyn;adtech;",
     "",
     S,
     false},
    {"end anchor", {".swf|"}, "https://x.com/a.swf", "", I, true},
    {"end anchor before query", {".swf|"}, "https://x.com/a.swf?x", "", I, false},
    {"host anchor", {"||example.com^"}, "https://example.com/", "", S, true},
    {"host anchor subdomain", {"||example.com^"}, "https://a.b.example.com/x", "", S, true},
    {"host anchor port", {"||example.com^"}, "https://example.com:8080/x", "", S, true},
    {"host anchor other name", {"||example.com^"}, "https://notexample.com/", "", S, false},
    {"host anchor longer host", {"||example.com^"}, "https://example.com.evil.net/", "", S, false},
    {"host anchor in the path", {"||example.com^"}, "https://x.net/example.com/", "", S, false},
    {"host anchor userinfo", {"||example.com^"}, "https://example.com@x.net/", "", S, false},
    {"host anchor path", {"||example.com/ads/"}, "https://www.example.com/ads/1", "", S, true},
    {"host with wildcard", {"||ads.*.com/banner"}, "https://ads.foo.com/banner", "", I, true},
    {"host with wildcard label",
     {"||ads.*.com/banner"},
     "https://xads.foo.com/banner",
     "",
     I,
     false},
    {"host then separator and wildcard",
     {"||example.com^*/track"},
     "https://example.com/a/track",
     "",
     S,
     true},
    {"ip literal", {"||1.2.3.4^"}, "http://1.2.3.4/x", "", S, true},
    {"ip literal other", {"||1.2.3.4^"}, "http://11.2.3.4/x", "", S, false},
    {"ipv6 literal", {"||[::1]^"}, "http://[::1]:81/x", "", S, true},
    {"port in pattern",
     {"||etwun.com:8080/counter.php?"},
     "http://etwun.com:8080/counter.php?i=1",
     "",
     S,
     true},
    {"port in pattern other port",
     {"||etwun.com:8080/counter.php?"},
     "http://etwun.com/counter.php?i=1",
     "",
     S,
     false},
    // Regular expressions.
    {"regex", {"/^https?:\\/\\/[0-9a-z]{8,}\\.xyz\\//"}, "https://abcdefgh1.xyz/x", "", S, true},
    {"regex no match",
     {"/^https?:\\/\\/[0-9a-z]{8,}\\.xyz\\//"},
     "https://abc.xyz/x",
     "",
     S,
     false},
    {"regex with options",
     {"/\\/[0-9a-f]{32}\\/invoke\\.js/$script"},
     "https://x.com/0123456789abcdef0123456789abcdef/invoke.js",
     "",
     S,
     true},
    {"regex keeps its dollar", {"/\\.js$/"}, "https://x.com/a.js", "", S, true},
    {"regex case blind", {"/adserv[0-9]/"}, "https://x.com/ADSERV1/", "", S, true},
    // "||" patterns that no host key holds, tried where a label of the host opens with their byte.
    {"host anchor on an ipv6 host", {"||[::1]^"}, "http://[::1]:8080/a.js", "", S, true},
    {"host anchor at a later label", {"||sub_x.com^"}, "https://a.SUB_X.com/a.js", "", S, true},
    {"host anchor byte only in the path",
     {"||sub_x.com^"},
     "https://a.com/sub_x.com/",
     "",
     S,
     false},
    // Empty patterns and domain lists.
    {"empty pattern on its domain",
     {"$script,domain=example.com"},
     "https://cdn.net/a.js",
     "https://example.com/",
     S,
     true},
    {"empty pattern other type",
     {"$script,domain=example.com"},
     "https://cdn.net/a.png",
     "https://example.com/",
     I,
     false},
    {"empty pattern second of its types on a parent's page",
     {"$image,script,domain=example.com"},
     "https://cdn.net/a.png",
     "https://www.example.com/",
     I,
     true},
    {"empty pattern beside one of another type",
     {"$ping", "$script,domain=example.com"},
     "https://cdn.net/a.js",
     "https://other.com/",
     S,
     false},
    {"empty page exception on its domain",
     {"/ad.js", "@@$document,domain=example.com"},
     "https://cdn.net/ad.js",
     "https://example.com/",
     S,
     false},
    {"empty pattern other page",
     {"$script,domain=example.com"},
     "https://cdn.net/a.js",
     "https://other.com/",
     S,
     false},
    {"domain parent",
     {"/ad.js$domain=example.com|~shop.example.com"},
     "https://c.net/ad.js",
     "https://www.example.com/",
     S,
     true},
    {"domain negated child",
     {"/ad.js$domain=example.com|~shop.example.com"},
     "https://c.net/ad.js",
     "https://a.shop.example.com/",
     S,
     false},
    {"domain not listed",
     {"/ad.js$domain=example.com"},
     "https://c.net/ad.js",
     "https://notexample.com/",
     S,
     false},
    {"domain unknown site", {"/ad.js$domain=example.com"}, "https://c.net/ad.js", "", S, false},
    {"negation only elsewhere",
     {"/ad.js$domain=~example.com"},
     "https://c.net/ad.js",
     "https://other.com/",
     S,
     true},
    {"negation only on it",
     {"/ad.js$domain=~example.com"},
     "https://c.net/ad.js",
     "https://example.com/",
     S,
     false},
    {"negation only unknown site",
     {"/ad.js$domain=~example.com"},
     "https://c.net/ad.js",
     "about:blank",
     S,
     true},
    // Parties by registrable domain.
    {"third-party",
     {"||cdn.com^$third-party"},
     "https://cdn.com/a.js",
     "https://other.org/",
     S,
     true},
    {"third-party same site",
     {"||cdn.com^$third-party"},
     "https://img.cdn.com/a.js",
     "https://www.cdn.com/",
     S,
     false},
    {"third-party unknown site", {"||cdn.com^$third-party"}, "https://cdn.com/a.js", "", S, false},
    {"third-party ip literal",
     {"||10.0.0.2^$third-party"},
     "http://10.0.0.2/a.js",
     "http://10.0.0.1/",
     S,
     true},
    {"third-party label ending in a digit",
     {"||cdn.x7^$third-party"},
     "https://img.cdn.x7/a.js",
     "https://www.cdn.x7/",
     S,
     false},
    {"third-party public suffix",
     {"||example.co.uk^$third-party"},
     "https://a.example.co.uk/",
     "https://b.example.co.uk/",
     S,
     false},
    {"third-party sibling under suffix",
     {"||example.co.uk^$third-party"},
     "https://a.example.co.uk/",
     "https://other.co.uk/",
     S,
     true},
    {"first-party",
     {"||cdn.com/t$~third-party"},
     "https://cdn.com/t.gif",
     "https://www.cdn.com/",
     I,
     true},
    {"first-party from elsewhere",
     {"||cdn.com/t$~third-party"},
     "https://cdn.com/t.gif",
     "https://other.org/",
     I,
     false},
    {"first-party unknown site",
     {"||cdn.com/t$~third-party"},
     "https://cdn.com/t.gif",
     "",
     I,
     false},
    // Types.
    {"type listed", {"/ad.$script"}, "https://x.com/ad.js", "", S, true},
    {"type not listed", {"/ad.$script"}, "https://x.com/ad.png", "", I, false},
    {"type negated", {"/ad.$~script"}, "https://x.com/ad.js", "", S, false},
    {"type negated other", {"/ad.$~script"}, "https://x.com/ad.png", "", I, true},
    {"xhr alias", {"/api/ad$xhr"}, "https://x.com/api/ad", "", RequestType::xmlhttprequest, true},
    // Exceptions and important.
    {"exception beats block",
     {"||ads.com^", "@@||ads.com/ok^"},
     "https://ads.com/ok/1",
     "",
     S,
     false},
    {"exception elsewhere", {"||ads.com^", "@@||ads.com/ok^"}, "https://ads.com/bad", "", S, true},
    {"exception of another type",
     {"||ads.com^", "@@||ads.com^$image"},
     "https://ads.com/a.js",
     "",
     S,
     true},
    {"important beats exception",
     {"||ads.com^$important", "@@||ads.com^"},
     "https://ads.com/a.js",
     "",
     S,
     true},
    {"document exception",
     {"||ads.com^", "@@||good.org^$document"},
     "https://ads.com/a.js",
     "https://www.good.org/p",
     S,
     false},
    {"document exception beats important",
     {"||ads.com^$important", "@@||good.org^$document"},
     "https://ads.com/a.js",
     "https://good.org/",
     S,
     false},
    {"document exception other page",
     {"||ads.com^", "@@||good.org^$document"},
     "https://ads.com/a.js",
     "https://bad.org/",
     S,
     true},
    {"document exception is not a request exception",
     {"||ads.com^", "@@||ads.com^$document"},
     "https://ads.com/a.js",
     "https://x.org/",
     S,
     true},
    {"genericblock lifts generic",
     {"/generic-ad.", "@@||good.org^$genericblock"},
     "https://c.net/generic-ad.js",
     "https://good.org/",
     S,
     false},
    {"genericblock elsewhere",
     {"/generic-ad.", "@@||good.org^$genericblock"},
     "https://c.net/generic-ad.js",
     "https://bad.org/",
     S,
     true},
    {"genericblock keeps specific",
     {"/ad.js$domain=good.org", "@@||good.org^$genericblock"},
     "https://c.net/ad.js",
     "https://good.org/",
     S,
     true},
    {"genericblock keeps specific after generic",
     {"/ad.", "/ad.js$domain=good.org", "@@||good.org^$genericblock"},
     "https://c.net/ad.js",
     "https://good.org/",
     S,
     true},
    // Options that act outside the network check.
    {"popup", {"||ads.com^$popup"}, "https://ads.com/a.js", "", S, false},
    {"csp", {"||ads.com^$csp=script-src 'none'"}, "https://ads.com/a.js", "", S, false},
    {"document block", {"||ads.com^$document"}, "https://ads.com/a.js", "", S, false},
    {"subdocument only", {"||ads.com^$subdocument"}, "https://ads.com/a.js", "", S, false},
    {"webrtc only", {"||ads.com^$webrtc"}, "https://ads.com/a.js", "", S, false},
    {"generichide block", {"||ads.com^$generichide"}, "https://ads.com/a.js", "", S, false},
    {"popup with a type", {"||ads.com^$popup,script"}, "https://ads.com/a.js", "", S, true},
    {"frames never blocked",
     {"||ads.com^"},
     "https://ads.com/frame.html",
     "",
     RequestType::subdocument,
     false},
    {"pages never blocked", {"||ads.com^"}, "https://ads.com/", "", RequestType::document, false},
    {"generichide excepts nothing",
     {"||ads.com^", "@@||ads.com^$generichide"},
     "https://ads.com/a.js",
     "",
     S,
     true},
    {"elemhide excepts nothing",
     {"||ads.com^", "@@||ads.com^$elemhide"},
     "https://ads.com/a.js",
     "",
     S,
     true},
    {"popup excepts nothing",
     {"||ads.com^", "@@||ads.com^$popup"},
     "https://ads.com/a.js",
     "",
     S,
     true},
    {"csp excepts nothing",
     {"||ads.com^", "@@||ads.com^$csp,subdocument"},
     "https://ads.com/a.js",
     "",
     S,
     true},
    // A rule's quick bits hold only what every URL it matches holds: more words than it keeps,
    // then word starts open on the right, with upper case in the URL.
    {"more words than quick bits",
     {"/aa1/bb2/cc3/dd4/ee5/ff6/gg7/hh8/ii9/advertising*"},
     "https://x.com/aa1/bb2/cc3/dd4/ee5/ff6/gg7/hh8/ii9/advertising.js",
     "",
     S,
     true},
    {"word start open on the right",
     {"||x.com/banner*/advert*"},
     "https://X.COM/BannerAds/Advertising.js",
     "",
     S,
     true},
    // Lines that give no network rule.
    // Only the block of a redirect counts: what would replace the request is never served.
    {"redirect blocks", {"||ads.com^$redirect=noop.js"}, "https://ads.com/a.js", "", S, true},
    {"redirect keeps its types",
     {"||ads.com^$script,redirect=noopjs:100"},
     "https://ads.com/a.png",
     "",
     I,
     false},
    {"rewrite to a resource blocks",
     {"||ads.com/v.mp4$rewrite=abp-resource:blank-mp4"},
     "https://ads.com/v.mp4",
     "",
     RequestType::media,
     true},
    {"rewrite to an address is refused",
     {"||ads.com^$rewrite=https://x.com/"},
     "https://ads.com/a.js",
     "",
     S,
     false},
    {"redirect without a resource is refused",
     {"||ads.com^$redirect="},
     "https://ads.com/a.js",
     "",
     S,
     false},
    {"redirect-rule blocks nothing by itself",
     {"||ads.com^$redirect-rule=noopjs"},
     "https://ads.com/a.js",
     "",
     S,
     false},
    {"redirect-rule leaves another block",
     {"||ads.com^", "||ads.com^$redirect-rule=noopjs"},
     "https://ads.com/a.js",
     "",
     S,
     true},
    {"redirect exception lifts only the redirect",
     {"||ads.com^$redirect=noopjs", "@@||ads.com^$redirect=noopjs"},
     "https://ads.com/a.js",
     "",
     S,
     true},
    {"redirect-rule exception lifts only the redirect",
     {"||ads.com^", "@@||ads.com^$redirect-rule=noopjs"},
     "https://ads.com/a.js",
     "",
     S,
     true},
    {"unknown option", {"||ads.com^$badfilter"}, "https://ads.com/a.js", "", S, false},
    {"unknown option among known",
     {"||ads.com^$script,method=post"},
     "https://ads.com/a.js",
     "",
     S,
     false},
    {"entity domain",
     {"||ads.com^$domain=ex.*"},
     "https://ads.com/a.js",
     "https://ex.com/",
     S,
     false},
    {"unknown exception kept out",
     {"||ads.com^", "@@||ads.com^$rewrite=x"},
     "https://ads.com/a.js",
     "",
     S,
     true},
    {"cosmetic", {"ads.com##.ad"}, "https://ads.com/.ad", "", S, false},
    {"comment", {"! ||ads.com^"}, "https://ads.com/a.js", "", S, false},
};

class Conformance : public ::testing::TestWithParam<Case> {};

TEST_P(Conformance, Decides) {
  const Case& c = GetParam();
  EXPECT_EQ(decide(c.lines, {c.url, c.page, c.type}), c.blocked);
}

INSTANTIATE_TEST_SUITE_P(Rules, Conformance, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           std::string n = p.param.name;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

TEST(FilterTypes, EachTypeOptionNamesOnlyItsType) {
  const std::pair<std::string_view, RequestType> kTypes[] = {
      {"script", RequestType::script},         {"image", RequestType::image},
      {"stylesheet", RequestType::stylesheet}, {"xmlhttprequest", RequestType::xmlhttprequest},
      {"media", RequestType::media},           {"font", RequestType::font},
      {"websocket", RequestType::websocket},   {"ping", RequestType::ping},
      {"object", RequestType::object},         {"other", RequestType::other},
  };
  for (const auto& [option, type] : kTypes) {
    std::string line = "/track.$" + std::string(option);
    for (const auto& [_, asked] : kTypes) {
      EXPECT_EQ(decide({line}, {"https://x.com/track.gif", "", asked}), asked == type)
          << line << " for " << request_type_name(asked);
    }
  }
}

TEST(FilterParser, SortsLinesIntoKinds) {
  const std::pair<std::string_view, LineKind> kLines[] = {
      {"! Title: EasyList", LineKind::rejected},
      {"[Adblock Plus 2.0]", LineKind::rejected},
      {"", LineKind::rejected},
      {"   ", LineKind::rejected},
      {"@@", LineKind::rejected},
      {"||ads.com^$unknown-option", LineKind::rejected},
      {"||ads.com^$domain=", LineKind::rejected},
      {"/unclosed(group/", LineKind::rejected},
      {"/(?!lookahead)x/", LineKind::rejected},
      {"##.banner", LineKind::cosmetic},
      {"example.com##.ad", LineKind::cosmetic},
      {"example.com#@#.ad", LineKind::cosmetic},
      {"google.*##.ad", LineKind::cosmetic},
      {"example.com#?#div:has(.ad)", LineKind::cosmetic},
      {"example.com#$#abort-on-property-read x", LineKind::cosmetic},
      {"||example.com/#anchor", LineKind::network},
      {"||ads.com^$popup", LineKind::network},
      {"$script,domain=example.com", LineKind::network},
      {" ||ads.com^\r", LineKind::network},
  };
  for (const auto& [line, kind] : kLines) {
    EXPECT_EQ(static_cast<int>(parse_line(line).kind), static_cast<int>(kind)) << line;
  }
}

TEST(FilterRequest, RefusesWhatItCannotCheck) {
  EXPECT_FALSE(make_request("", "https://a.com/", "script"));
  EXPECT_FALSE(make_request("https://a.com/x", "", "beacon"));
  auto r = make_request("https://a.com/x", "", "xmlhttprequest");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, RequestType::xmlhttprequest);
}

// A checker keeps what it found of the last page: each request of a run that changes pages,
// returns to them, and rewrites a page URL in place must be decided as a fresh check decides it.
TEST(FilterChecker, DecidesLikeTheEngineAsPagesChange) {
  FilterSet set;
  const std::vector<std::string_view> lines = {"||ads.test^",
                                               "/banner/*",
                                               "||cdn.test^$domain=shop.test",
                                               "||pixel.test^$third-party",
                                               "@@||trusted.test^$document",
                                               "@@||open.test^$genericblock",
                                               "@@||shop.test/free/$document",
                                               "@@||shop.test/plain/$genericblock"};
  set.add_lines(lines);
  Engine engine = Engine::build(set);
  Checker checker(engine);
  const std::string long_page = "https://shop.test/" + std::string(3000, 'p');
  struct Step {
    std::string_view url;
    std::string page;
    bool blocked;
  };
  const Step steps[] = {
      {"https://cdn.test/track.gif", "https://shop.test/a", true},
      {"https://cdn.test/track.gif", "https://shop.test/a", true},
      {"https://cdn.test/track.gif", "https://shoq.test/a", false},  // same length, other page
      {"https://cdn.test/track.gif", "https://news.test/a", false},
      {"https://ads.test/x.js", "https://trusted.test/", false},
      {"https://ads.test/x.js", "https://trusted.test/", false},
      {"https://ads.test/x.js", "https://open.test/", false},
      {"https://cdn.test/track.gif", "https://open.test/", false},
      {"https://x.test/banner/1.png", "https://open.test/", false},
      {"https://x.test/banner/1.png", "https://trusted.test/", false},
      {"https://x.test/banner/1.png", "https://news.test/a", true},
      {"https://pixel.test/p.gif", "https://pixel.test/", false},
      {"https://pixel.test/p.gif", "https://news.test/a", true},
      {"https://pixel.test/p.gif", "", false},
      {"https://ads.test/x.js", "", true},
      {"https://cdn.test/track.gif", long_page, true},
      {"https://cdn.test/track.gif", long_page, true},
      {"https://cdn.test/track.gif", "not a url", false},
      // Pages of one host: the exceptions of each apply to its requests alone.
      {"https://ads.test/x.js", "https://shop.test/a", true},
      {"https://ads.test/x.js", "https://shop.test/free/", false},
      {"https://ads.test/x.js", "https://shop.test/free/", false},
      {"https://ads.test/x.js", "https://shop.test/freeze/", true},
      {"https://ads.test/x.js", "https://shop.test/free/?a=1", false},
      {"https://ads.test/x.js", "https://shop.test/plain/", false},
      {"https://cdn.test/track.gif", "https://shop.test/plain/", true},  // names its domain
      {"https://x.test/banner/1.png", "https://shop.test/plain/", false},
      {"https://x.test/banner/1.png", "https://shop.test/plains", true},
      {"https://x.test/banner/1.png", "https://shop.test", true},
      {"https://ads.test/x.js", "https://shop.test#/free/", true},
      {"https://cdn.test/track.gif", "https://shop.test:8080/free/", true},
      {"https://cdn.test/track.gif", "https://shop.test/", true},
      {"https://cdn.test/track.gif", "https://shop.test.evil.test/", false},
      {"https://cdn.test/track.gif", "https://shop.test@evil.test/", false},
      {"https://cdn.test/track.gif", "https://shop.test/", true},
      {"https://cdn.test/track.gif", "https://user@shop.test/", true},
      {"https://cdn.test/track.gif", "https://user@shop.test.evil.test/", false},
      {"https://ads.test/x.js", "https://user@shop.test/free/", false},
  };
  for (const Step& s : steps) {
    Request r{s.url, s.page, RequestType::image};
    EXPECT_EQ(engine.check(r), s.blocked) << s.url << " from " << s.page;
    EXPECT_EQ(checker.check(r), s.blocked) << s.url << " from " << s.page;
  }
  // One buffer for the page, its bytes changed between checks.
  std::string page = "https://shop.test/a";
  EXPECT_TRUE(checker.check({"https://cdn.test/track.gif", page, RequestType::image}));
  page[8] = 'x';  // https://xhop.test/a
  EXPECT_FALSE(checker.check({"https://cdn.test/track.gif", page, RequestType::image}));
  page = "https://trusted.test/";
  EXPECT_FALSE(checker.check({"https://ads.test/x.js", page, RequestType::script}));
  page[8] = 'T';  // no longer the lower-case host the page exception names
  EXPECT_EQ(checker.check({"https://ads.test/x.js", page, RequestType::script}),
            engine.check({"https://ads.test/x.js", page, RequestType::script}));
}

// Rules without a key that only apply on the pages their domains name: what a checker learns of
// them is kept for its page and its request type alone.
TEST(FilterChecker, DomainListedRulesWithoutAKeyFollowThePageAndTheType) {
  FilterSet set;
  const std::vector<std::string_view> lines = {"$script,domain=shop.test",
                                               "$image,domain=news.test|~sub.news.test",
                                               "@@$image,domain=free.news.test"};
  set.add_lines(lines);
  Engine engine = Engine::build(set);
  Checker checker(engine);
  const struct {
    std::string_view url;
    std::string_view page;
    RequestType type;
    bool blocked;
  } kSteps[] = {
      {"https://cdn.test/a.png", "https://shop.test/", RequestType::image, false},
      {"https://cdn.test/a.js", "https://shop.test/", RequestType::script, true},
      {"https://cdn.test/a.js", "https://news.test/", RequestType::script, false},
      {"https://cdn.test/a.js", "https://www.shop.test/", RequestType::script, true},
      {"https://cdn.test/a.png", "https://news.test/", RequestType::image, true},
      {"https://cdn.test/a.png", "https://sub.news.test/", RequestType::image, false},
      {"https://cdn.test/a.png", "https://free.news.test/", RequestType::image, false},
      {"https://cdn.test/a.png", "https://news.test/", RequestType::image, true},
      {"https://cdn.test/a.js", "https://shop.test.evil/", RequestType::script, false},
      {"https://cdn.test/a.js", "https://shop.test/x", RequestType::script, true},
  };
  for (const auto& s : kSteps) {
    Request r{s.url, s.page, s.type};
    EXPECT_EQ(engine.check(r), s.blocked) << s.url << " from " << s.page;
    EXPECT_EQ(checker.check(r), s.blocked) << s.url << " from " << s.page;
  }
}

// A key holds at most 65,535 rules; the rest are tried on every request and must decide alike,
// with no pattern kept for a plain host rule.
TEST(FilterImage, KeyWithMoreRulesThanASlotHolds) {
  std::vector<std::string> lines;
  for (int i = 0; i < 65600; ++i)
    lines.push_back("||ads.example^$domain=site" + std::to_string(i) + ".com");
  std::vector<std::string_view> views(lines.begin(), lines.end());
  const struct {
    const char* url;
    const char* page;
    bool blocked;
  } kChecks[] = {
      {"https://ads.example/x.js", "https://site0.com/", true},
      {"https://ads.example/x.js", "https://site65599.com/", true},
      {"https://cdn.ads.example/x.js", "https://site65599.com/", true},
      {"https://ads.example.org/x.js", "https://site65599.com/", false},
      {"https://ads.example/x.js", "https://site65600.com/", false},
  };
  FilterSet set;
  set.add_lines(views);
  Engine engine = Engine::build(set);
  for (const auto& c : kChecks) {
    EXPECT_EQ(engine.check({c.url, c.page, RequestType::script}), c.blocked)
        << c.url << " " << c.page;
  }
}

// Past a few thousand rules without a key, each request type tries them all rather than its own
// copies; the decisions stay.
TEST(FilterImage, ManyRulesWithoutAKey) {
  std::vector<std::string> lines;
  for (int i = 0; i < 4100; ++i)
    lines.push_back("$script,domain=site" + std::to_string(i) + ".com");
  std::vector<std::string_view> views(lines.begin(), lines.end());
  const struct {
    const char* page;
    RequestType type;
    bool blocked;
  } kChecks[] = {
      {"https://site4099.com/", S, true},
      {"https://www.site0.com/", S, true},
      {"https://site4099.com/", I, false},
      {"https://site4100.com/", S, false},
  };
  for (const auto& c : kChecks) {
    EXPECT_EQ(decide(views, {"https://cdn.net/a.js", c.page, c.type}), c.blocked) << c.page;
  }
}

// A key with many rules files those holding two words in a row under the pair: a host and the
// word after it, or two tokens, looked up from either word. Each must still be found wherever its
// rule matches, the URL read whole past 128 tokens too, and stay out where it does not.
TEST(FilterImage, RulesFiledUnderPairsOfWords) {
  std::vector<std::string> lines;
  for (int i = 0; i < 12; ++i) {
    lines.push_back("||cdn.example/w" + std::to_string(i) + "/ad");  // host, then a word
    lines.push_back("/zork." + std::to_string(i) + "x?");            // a word in many rules
  }
  for (const char* line : {"||cdn.example/pre", "||cdn.example/*.gif", "||cdn.example^v9^",
                           "/api/v1/", "/v2^api^", "/js/css|", "/zork.gif?"}) {
    lines.emplace_back(line);
  }
  std::vector<std::string_view> views(lines.begin(), lines.end());
  const std::string many(260, '/');  // no token, but each "a/" below is one
  std::string long_path;
  for (int i = 0; i < 140; ++i) long_path += "a/";
  const struct {
    std::string url;
    bool blocked;
  } kChecks[] = {
      {"https://cdn.example/w3/ad", true},
      {"https://img.cdn.example/W11/AD.js", true},
      {"https://cdn.example/w3x/ad", false},
      {"https://cdn.example:8080/w3/ad", false},
      {"https://cdn.example/x/w3/ad", false},
      {"https://cdn.example/prefix", true},
      {"https://cdn.example/a/b.gif", true},
      {"https://cdn.example:9/x", false},
      {"https://cdn.example/v9/x", true},
      {"https://a.net/api/v1/x", true},
      {"https://a.net/api/x/v1/x", false},
      {"https://a.net/v2/api/x", true},
      {"https://a.net/v2/apix", false},
      {"https://a.net/lib/js/css", true},
      {"https://a.net/lib/JS/css/x", false},
      {"https://a.net/x/zork.7x?y", true},
      {"https://a.net/x/zork.gif?y", true},
      {"https://a.net/x/zork.png?y", false},
      {"https://a.net/" + long_path + "api/v1/x", true},
      {"https://a.net/" + long_path + "v2/api/x", true},
      {"https://a.net/" + long_path + "zork.gif?" + many, true},
      {"https://a.net/" + long_path + "api/x/v1/", false},
  };
  for (const auto& c : kChecks) {
    EXPECT_EQ(decide(views, {c.url, "https://page.org/", S}), c.blocked) << c.url;
  }
}

// Past 2,048 bytes the URL is read byte by byte, and past 128 tokens its list of tokens is read
// again: either way the rule is found at the end of it.
TEST(FilterTokens, LongUrlsAreReadToTheEnd) {
  std::string many_tokens = "https://x.com/";
  for (int i = 0; i < 300; ++i) many_tokens += "t" + std::to_string(i) + "/";
  const std::string kUrls[] = {
      "https://x.com/" + std::string(2100, 'a') + "/api/pagevisits?a=1",
      many_tokens + "api/pagevisits?a=1",
  };
  for (const std::string& url : kUrls) {
    EXPECT_TRUE(decide({"/api/pagevisit"}, {url, "", RequestType::script})) << url.size();
    EXPECT_FALSE(decide({"/api/pagevisitor"}, {url, "", RequestType::script})) << url.size();
  }
}

// The check lowers the URL and reads its tokens sixteen bytes at a time; it must find the same
// tokens as a reading byte by byte, and leave the lowered copy followed by zeros, whatever the
// buffer held before.
TEST(FilterTokens, BlockAtATimeFindsWhatByteAtATimeFinds) {
  std::vector<std::string> urls = {
      "",
      "a",
      "https://www.Example.com/Ads/banner_728x90.GIF?id=42&r=x",
      std::string(63, 'a') + "/" + std::string(70, 'B') + "/z",
      std::string(64, 'q') + std::string(64, '9'),
      "https://x.fr/\200\377caf\303\251/%C3%A9t%C3%A9",
  };
  // The longest URL read in blocks, with as many tokens as it can hold and one whole token.
  std::string dots;
  for (std::size_t i = 0; i < kMaxLoweredUrl; ++i) dots.push_back(i % 2 == 0 ? 'A' : '.');
  urls.push_back(dots);
  urls.push_back(std::string(kMaxLoweredUrl, 'z'));
  // Each token length up to past three words, and around 64, where the word masks are read at
  // the length modulo 64, starting at each place in a block of sixteen, and URLs ending on
  // either side of a block's end: the word masks, the last block read twice and a token that
  // runs on into a later word.
  std::vector<std::size_t> lengths;
  for (std::size_t length = 1; length <= 26; ++length) lengths.push_back(length);
  for (std::size_t length = 60; length <= 84; ++length) lengths.push_back(length);
  for (std::size_t length : lengths) {
    for (std::size_t offset = 0; offset < 16; ++offset) {
      std::string token;
      for (std::size_t i = 0; i < length; ++i) token.push_back("Ab9xZ"[i % 5]);
      urls.push_back(std::string(offset, '/') + token + "?" + token.substr(0, length / 2));
    }
  }
  for (std::size_t size : {15, 16, 17, 63, 64, 65})
    urls.push_back("/" + std::string(size - 1, 'Q'));
  std::uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 300; ++i) {
    std::string u(next() % 200, ' ');
    for (char& c : u) c = static_cast<char>(next() >> 16);
    urls.push_back(u);
  }
  for (const std::string& url : urls) {
    std::string lowered(kMaxLoweredUrl + kLoweredSlack, 'x');  // token bytes that are not the URL's
    UrlTokens words;
    UrlTokens bytes;
    lower_url_tokens(url, lowered.data(), words);
    url_tokens(url, bytes);
    std::string expected(url.size() + kLoweredSlack, '\0');
    ascii_lower_copy(url, expected.data());
    EXPECT_EQ(lowered.substr(0, expected.size()), expected) << url;
    ASSERT_EQ(words.count, bytes.count) << url;
    EXPECT_EQ(words.complete, bytes.complete) << url.size();
    EXPECT_TRUE(std::equal(std::begin(words.quick), std::end(words.quick), bytes.quick)) << url;
    EXPECT_TRUE(std::equal(words.hashes, words.hashes + words.count, bytes.hashes)) << url;
  }
}

// The lookups visit only the tokens the tokenizer lists as passing the key filter: the list must
// hold every token whose bit is set, in order, and all of them without a filter or for a URL too
// long to lower.
TEST(FilterTokens, PassingListHoldsEveryTokenTheFilterPasses) {
  std::string many;
  for (int i = 0; i < 140; ++i) many += "/t" + std::to_string(i);
  // Past 256 tokens, where a place no longer fits the list's bytes.
  std::string more;
  for (int i = 0; i < 400; ++i) more += "/" + std::to_string(i);
  const std::string kUrls[] = {
      "",
      "https://www.Example.com/Ads/banner_728x90.GIF?id=42&r=x&r=x",
      std::string(70, 'B') + "/z/" + std::string(20, 'c'),
      many,
      more,
      "https://x.com/" + std::string(2100, 'a') + "/ads/b",
  };
  for (const std::string& url : kUrls) {
    UrlTokens all;
    url_tokens(url, all);
    // Bits for every other token, in a filter small enough that others share them.
    constexpr std::uint32_t kWords = 2;
    std::uint64_t filter[kWords] = {};
    auto bit_of = [](std::uint32_t h) { return image::filter_bit(h, kWords); };
    for (std::size_t i = 0; i < all.count; i += 2) {
      filter[bit_of(all.hashes[i]) / 64] |= std::uint64_t{1} << (bit_of(all.hashes[i]) % 64);
    }
    std::vector<std::size_t> expected;
    std::vector<std::size_t> every;
    for (std::size_t i = 0; i < all.count; ++i) {
      every.push_back(i);
      bool set = ((filter[bit_of(all.hashes[i]) / 64] >> (bit_of(all.hashes[i]) % 64)) & 1) != 0;
      if (set || url.size() > kMaxLoweredUrl) expected.push_back(i);
    }
    std::string lowered(kMaxLoweredUrl + kLoweredSlack, 'x');
    UrlTokens filtered;
    UrlTokens unfiltered;
    lower_url_tokens(url, lowered.data(), filtered,
                     {reinterpret_cast<const std::byte*>(filter), kWords});
    lower_url_tokens(url, lowered.data(), unfiltered);
    EXPECT_EQ(std::vector<std::size_t>(filtered.passing, filtered.passing + filtered.passing_count),
              expected)
        << url.size();
    EXPECT_EQ(
        std::vector<std::size_t>(unfiltered.passing, unfiltered.passing + unfiltered.passing_count),
        every)
        << url.size();
  }
}

// A host's parents are hashed in one pass over it, eight bytes at a time from its end, while a
// rule's domains and host keys are hashed one name at a time: both must agree on every parent,
// wherever its first byte falls in a group of eight, and keep the most specific ones.
TEST(FilterSite, HostSuffixesHashAsEachNameAlone) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "l" + std::to_string(i) + ".";
  deep += "com";
  const std::string kHosts[] = {
      "a",
      "example.com",
      "Ads.Example.COM",
      "abcdefg.hijklmno.p",
      "abcdefgh.ijklmnop.qrstuvwx",
      "x.abcdefghijklmnopqrstuvwxyz0123456789.co.uk",
      "a..b",
      "trailing.dot.",
      "[2001:db8::1]",
      deep,
      std::string(300, 'z') + ".example.com",
  };
  for (const std::string& host : kHosts) {
    std::vector<std::string> names;
    for (std::size_t p = 0; p < host.size() && names.size() < HostSuffixes::kMaxSuffixes;) {
      names.push_back(host.substr(p));
      std::size_t dot = host.find('.', p);
      if (dot == std::string::npos) break;
      p = dot + 1;
    }
    HostSuffixes s;
    host_suffixes(host, s);
    ASSERT_EQ(s.count, names.size()) << host;
    for (std::size_t i = 0; i < s.count; ++i) {
      EXPECT_EQ(s.hashes[i], domain_hash(names[i])) << names[i];
    }
  }
  EXPECT_NE(domain_hash("example.com"), domain_hash("xample.com"));
  EXPECT_EQ(domain_hash("Example.COM"), domain_hash("example.com"));
}

}  // namespace
}  // namespace qovi::filter
