// The web-process extension's decisions: the request's kind, and which requests reach the engine.
#include <gtest/gtest.h>

#include "filter/filter_set.h"
#include "platform/webext/request_policy.h"

namespace qovi::webext {
namespace {

using filter::RequestType;

TEST(RequestPolicy, TypeFromFetchDestThenAcceptThenExtension) {
  struct Case {
    const char* url;
    const char* dest;
    const char* accept;
    RequestType type;
  };
  const Case cases[] = {
      {"https://a.test/x", "script", "*/*", RequestType::script},
      {"https://a.test/x.png", "iframe", "text/html", RequestType::subdocument},
      {"https://a.test/x", "document", "", RequestType::document},
      {"https://a.test/x.js", "empty", "*/*", RequestType::script},
      {"https://a.test/x", "empty", "*/*", RequestType::xmlhttprequest},
      {"https://a.test/x", "empty", "text/html", RequestType::xmlhttprequest},
      {"https://a.test/f.html", "empty", "", RequestType::xmlhttprequest},
      {"https://a.test/x", "audio", "", RequestType::media},
      {"https://a.test/x", "unheard-of", "", RequestType::other},
      {"https://a.test/x", "", "text/html,application/xhtml+xml", RequestType::subdocument},
      {"https://a.test/x", "", "text/css,*/*;q=0.1", RequestType::stylesheet},
      {"https://a.test/x", "", "image/webp,*/*", RequestType::image},
      {"https://a.test/lib.JS?v=1#top", "", "*/*", RequestType::script},
      {"https://a.test/f.woff2", "", "", RequestType::font},
      {"https://a.test/dir.js/file", "", "", RequestType::other},
      {"wss://a.test/live", "", "", RequestType::websocket},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(infer_request_type(c.url, c.dest, c.accept), c.type) << c.url << " " << c.dest;
  }
}

class Policy : public ::testing::Test {
 protected:
  static filter::Engine make() {
    filter::FilterSet set;
    // One rule matches by host and one by path, so a row can be caught on either ground.
    set.add_text("||ads.test^\n/banner/*\n");
    return filter::Engine::build(set);
  }
  // Must stay above checker: members are initialised in the order they are declared, and checker
  // is built from engine.
  filter::Engine engine = make();
  filter::Checker checker{engine};
};

TEST_F(Policy, SubResourcesOfTabsOnlyWhileOn) {
  struct Case {
    const char* what;
    PageRequest request;
    bool on;
    bool cancel;
  };
  const Case cases[] = {
      {"ad script", {"https://ads.test/a.js", "https://site.test/", "script", "*/*"}, true, true},
      {"path rule",
       {"https://site.test/banner/1.png", "https://site.test/", "", "image/*"},
       true,
       true},
      {"switch off",
       {"https://ads.test/a.js", "https://site.test/", "script", "*/*"},
       false,
       false},
      {"clean image",
       {"https://site.test/logo.png", "https://site.test/", "image", ""},
       true,
       false},
      {"the page itself", {"https://ads.test/", "https://ads.test/", "document", ""}, true, false},
      {"a frame", {"https://ads.test/f.html", "https://site.test/", "iframe", ""}, true, false},
      {"a frame by Accept",
       {"https://ads.test/f", "https://site.test/", "", "text/html"},
       true,
       false},
      {"own page", {"https://ads.test/a.js", "qovi://app/index.html", "script", ""}, true, false},
      {"own asset", {"qovi://app/banner/x.png", "https://site.test/", "image", ""}, true, false},
      {"fetch posing as a frame",
       {"https://ads.test/f.html", "https://site.test/", "empty", "text/html"},
       true,
       true},
      {"empty URL", {"", "https://site.test/", "script", ""}, true, false},
      {"no page address", {"https://ads.test/a.js", "", "script", ""}, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(should_cancel(&checker, c.on, c.request), c.cancel) << c.what;
  // Uses the first row's request, which is cancelled when a checker is present, so the null
  // pointer is the only reason it passes.
  EXPECT_FALSE(should_cancel(nullptr, true, cases[0].request)) << "no image: nothing filtered";
}

}  // namespace
}  // namespace qovi::webext
