// The four tab hooks and the first Referer, as WebKit delivers them.
#include "platform_gtk_harness.h"

namespace qovi::e2e {
namespace {

// Puts one tab in one window, lets a page served from loopback act in it, and checks what the
// engine hands to the tab's hooks. Tab wires the navigation, page_load, new_window and title hooks
// to plain vectors. Each test runs the main loop with wait_until until the vector or load log it
// needs has filled, and only then compares. The server's own request list is the second witness:
// it shows what really went over the network, whatever the hooks said.
const std::map<std::string, std::string> kPages = {
    {"/frames.html",
     "<!doctype html><title>frames</title>"
     "<iframe style='display:none' src='http://qovi-signal.invalid/?autoplay=1'></iframe>"
     "<iframe style='display:none' src='/refused.html'></iframe>"},
    {"/opener.html", "<!doctype html><title>opener</title>"},
    {"/plain.html", "<!doctype html><title>plain</title>"},
    {"/wide.html", "<!doctype html><title>wide</title>"},
    {"/referred.html", "<!doctype html><title>referred</title>"},
};

// The hooks capture this, so a Tab has to stay at one address for as long as its web view can
// still call them. It fills the window under a 124 pixel strip: 124 + 476 = 600.
struct Tab {
  LoopbackServer server{kPages};
  LoadLog load;
  std::vector<std::string> navigations;
  std::vector<platform::NewWindowRequest> new_windows;
  std::vector<std::string> titles;

  explicit Tab(const std::string& path) {
    platform::Platform& p = backend();
    EXPECT_TRUE(p.windows.create(window_options("qwin-3", 800, 600)));
    platform::WebViewOptions tab = tab_view("content-3-0", server.url(path), {0, 124, 800, 476});
    tab.hooks.navigation = [this](const std::string& url) {
      // Recorded before the verdict, so a refused address shows up in navigations too.
      navigations.push_back(url);
      // False cancels the navigation. Only the two iframe addresses of /frames.html are refused;
      // the page itself passes.
      return url.find("qovi-signal.invalid") == std::string::npos &&
             url.find("/refused.html") == std::string::npos;
    };
    tab.hooks.page_load = load.hook();
    tab.hooks.new_window = [this](const platform::NewWindowRequest& r) {
      new_windows.push_back(r);
    };
    tab.hooks.title = [this](const std::string& t) { titles.push_back(t); };
    EXPECT_TRUE(p.webviews.add("qwin-3", tab));
  }

  bool navigated(const std::string& url) const {
    return std::find(navigations.begin(), navigations.end(), url) != navigations.end();
  }
};

TEST(GtkTabHooks, FrameNavigationsReachTheHookAndARefusalCancelsThem) {
  Tab t("/frames.html");
  const std::string page = t.server.url("/frames.html");
  ASSERT_TRUE(wait_until([&] { return t.load.finished(page); }));
  EXPECT_TRUE(t.navigated(page));
  EXPECT_TRUE(t.navigated("http://qovi-signal.invalid/?autoplay=1"));
  EXPECT_TRUE(t.navigated(t.server.url("/refused.html")));
  // The hook saw the address, yet the server did not: the refusal came before any request went
  // out.
  EXPECT_FALSE(t.server.request_for("/refused.html"));
  // Started is the commit, before Finished; both name the page.
  ASSERT_GE(t.load.events.size(), 2u);
  EXPECT_EQ(t.load.events.front(), std::make_pair(platform::LoadEvent::Started, page));
  EXPECT_EQ(*backend().webviews.url("content-3-0"), page);
}

TEST(GtkTabHooks, WindowOpenIsReportedWithOrWithoutSizeAndNothingOpens) {
  struct Case {
    std::string path;
    std::string features;
    bool has_size;
  };
  // A width or a height alone counts as a size, while a position alone does not. /tall.html and
  // /placed.html are missing from kPages, which does no harm because nothing is meant to fetch
  // them.
  const std::vector<Case> cases = {
      {"/plain.html", "", false},
      {"/wide.html", "width=400", true},
      {"/tall.html", "height=300", true},
      {"/placed.html", "left=10,top=20", false},
  };
  Tab t("/opener.html");
  ASSERT_TRUE(wait_until([&] { return t.load.finished(t.server.url("/opener.html")); }));
  std::string script;
  // All the calls go into one script in the order of cases, which is what lets new_windows[i] be
  // compared with cases[i] below.
  for (const Case& c : cases) script += "window.open('" + c.path + "', '', '" + c.features + "');";
  ASSERT_TRUE(backend().webviews.evaluate("content-3-0", script));
  ASSERT_TRUE(wait_until([&] { return t.new_windows.size() == cases.size(); }));
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(t.new_windows[i].url, t.server.url(cases[i].path));
    EXPECT_EQ(t.new_windows[i].has_size, cases[i].has_size) << cases[i].features;
  }
  // The wait above ends with the last report, so a window or a request that wrongly follows needs
  // this extra time to appear.
  settle();
  EXPECT_EQ(backend().windows.labels(), std::vector<std::string>{"qwin-3"});
  EXPECT_EQ(t.server.requests().size(), 1u);  // the opener only
}

TEST(GtkTabHooks, EveryTitleReachesTheHookAsWebKitGivesIt) {
  Tab t("/opener.html");
  ASSERT_TRUE(wait_until([&] { return t.load.finished(t.server.url("/opener.html")); }));
  ASSERT_TRUE(
      backend().webviews.evaluate("content-3-0",
                                  "document.title = '\\u0001PWZOOM\\u00011';"
                                  "setTimeout(() => { document.title = 'deux   mots'; }, 0);"));
  ASSERT_TRUE(wait_until([&] { return t.titles.size() >= 3; }));
  // The middle literal is cut after \x01 because a hex escape takes every hex digit that follows:
  // \x011 would be one character, 0x11. The three spaces of the last title arrive as one.
  EXPECT_EQ(t.titles, (std::vector<std::string>{"opener",
                                                "\x01PWZOOM\x01"
                                                "1",
                                                "deux mots"}));
}

TEST(GtkTabHooks, NavigateSendsTheRefererWithTheFirstRequest) {
  Tab t("/opener.html");
  ASSERT_TRUE(wait_until([&] { return t.load.finished(t.server.url("/opener.html")); }));
  ASSERT_TRUE(backend().webviews.navigate("content-3-0", t.server.url("/referred.html"),
                                          "https://origine.example/"));
  ASSERT_TRUE(wait_until([&] { return t.load.finished(t.server.url("/referred.html")); }));
  auto request = t.server.request_for("/referred.html");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->headers["referer"], "https://origine.example/");
}

}  // namespace
}  // namespace qovi::e2e
