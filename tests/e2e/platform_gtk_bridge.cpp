// The page bridge on the real engine: who may invoke, listen and receive events.
#include "platform_gtk_harness.h"

namespace qovi::e2e {
namespace {

// Puts the program's own pages and a page from the web side by side in one window and checks what
// each may do through the bridge. Scripts are evaluated in the pages; their outcomes come back as
// "report" commands, which the command log keeps by page label, and the tests poll that log. The
// web page has no bridge, so it answers through its title instead. Where something must not
// happen, the tests first wait for a later sign from the same page or let things settle, then
// check that nothing arrived.
const std::map<std::string, std::string> kPages = {
    {"/remote.html", "<!doctype html><title>remote</title><p>page du web</p>"},
};

// Runs a bridge call in a page and reports its outcome under `key` (value) or `key_error`.
std::string report_outcome(const std::string& key, const std::string& call) {
  // With the key "echo", a value v arrives as {echo: v} and a refusal as {echo_error: e}. An
  // undefined value is sent as null, so that the key still carries a JSON value.
  return "(" + call + ").then(v => __QOVI_BRIDGE.invoke('report', {" + key +
         ": v === undefined ? null : v}), e => __QOVI_BRIDGE.invoke('report', {" + key +
         "_error: e}));";
}

// The window with its four views that the tests here start from. The title hook keeps a pointer to
// this object, so it must stay where it was built for as long as titles can arrive.
struct Bridged {
  LoopbackServer server{kPages};
  CommandLog commands;
  std::vector<std::string> remote_titles;

  Bridged() {
    platform::Platform& p = backend();
    // Set before any view exists, so the pages' first "ready" commands are not lost.
    p.bridge.set_command_handler(commands.handler());
    EXPECT_TRUE(p.windows.create(window_options("qwin-2", 900, 700)));
    EXPECT_TRUE(p.webviews.add("qwin-2",
                               own_view("chrome-2", {0, 0, 900, 124}, "window.__PROBE_INIT = 2;")));
    EXPECT_TRUE(p.webviews.add("qwin-2", own_view("about", {0, 124, 300, 200})));
    // An own page under a tab's label may invoke commands but gets no page functions.
    EXPECT_TRUE(p.webviews.add("qwin-2", own_view("content-2-0", {300, 124, 300, 200})));
    platform::WebViewOptions remote =
        tab_view("content-2-1", server.url("/remote.html"), {0, 330, 900, 370});
    remote.hooks.title = [this](const std::string& t) { remote_titles.push_back(t); };
    EXPECT_TRUE(p.webviews.add("qwin-2", remote));
  }

  // The web page is left out: it cannot invoke "ready", so waiting for it would never end.
  bool all_ready() const {
    return commands.has("ready", "chrome-2") && commands.has("ready", "about") &&
           commands.has("ready", "content-2-0");
  }
};

TEST(GtkBridge, OwnPageInvokeReachesTheHandlerWithItsLabelAndGetsTheReply) {
  Bridged b;
  platform::Platform& p = backend();
  ASSERT_TRUE(wait_until([&] { return b.all_ready(); }));
  // The init script ran before the page's own script, and the page was decoded as UTF-8.
  json ready = b.commands.of("ready", "chrome-2").front().args;
  EXPECT_EQ(ready["init"], 2);
  EXPECT_EQ(ready["title"], "Sondé");
  // This view was given no init script, so the value that the script sets elsewhere is null here.
  EXPECT_EQ(b.commands.of("ready", "about").front().args["init"], nullptr);

  ASSERT_TRUE(p.webviews.evaluate(
      "chrome-2", report_outcome("echo", "__QOVI_BRIDGE.invoke('echo', {n: 1, s: 'é'})")));
  // A command that the handler does not know must reject the page's promise, and so arrives under
  // "nope_error".
  ASSERT_TRUE(
      p.webviews.evaluate("chrome-2", report_outcome("nope", "__QOVI_BRIDGE.invoke('nope', {})")));
  ASSERT_TRUE(wait_until([&] {
    return b.commands.report("chrome-2", "echo") && b.commands.report("chrome-2", "nope_error");
  }));
  EXPECT_EQ(*b.commands.report("chrome-2", "echo"), (json{{"got", {{"n", 1}, {"s", "é"}}}}));
  EXPECT_EQ(*b.commands.report("chrome-2", "nope_error"), "Command nope not found");
  EXPECT_EQ(b.commands.of("echo", "chrome-2").size(), 1u);
}

TEST(GtkBridge, PageFromTheWebIsRefusedEveryCommand) {
  Bridged b;
  platform::Platform& p = backend();
  // The first title comes from the page's own load. The script below sets a second one, which
  // carries the answer, hence the wait for two titles.
  ASSERT_TRUE(wait_until([&] { return !b.remote_titles.empty(); }));
  ASSERT_TRUE(p.webviews.evaluate(
      "content-2-1",
      "const h = window.webkit && window.webkit.messageHandlers;"
      "document.title = typeof window.__QOVI_BRIDGE + ',' + typeof (h && h.qovi);"));
  ASSERT_TRUE(wait_until([&] { return b.remote_titles.size() >= 2; }));
  EXPECT_EQ(b.remote_titles.back(), "undefined,undefined") << "a tab has no way to the host";
  // Nor does a tab ever show an own page.
  ASSERT_TRUE(
      p.webviews.add("qwin-2", tab_view("content-2-2", "qovi://app/probe.html", {0, 0, 10, 10})));
  // A refused load gives no signal to wait for, so time is allowed for the page to appear before
  // its absence is checked.
  settle();
  EXPECT_EQ(*p.webviews.url("content-2-2"), "about:blank");
  EXPECT_FALSE(b.commands.has("ready", "content-2-2"));
}

TEST(GtkBridge, EventsReachOnlyListeningOwnPagesOfThePermissionSet) {
  Bridged b;
  platform::Platform& p = backend();
  ASSERT_TRUE(wait_until([&] { return b.all_ready(); }));
  // The final then replaces the result of listen with 1, a plain value to report. Events that
  // arrive later are reported under "got", apart from this outcome.
  const std::string listen = report_outcome(
      "listening",
      "__QOVI_BRIDGE.listen('ping', e => __QOVI_BRIDGE.invoke('report', {got: e})).then(() => 1)");
  for (const char* label : {"chrome-2", "about", "content-2-0"}) {
    ASSERT_TRUE(p.webviews.evaluate(label, listen));
  }
  ASSERT_TRUE(wait_until([&] {
    return b.commands.report("chrome-2", "listening") &&
           b.commands.report("about", "listening_error") &&
           b.commands.report("content-2-0", "listening_error");
  }));
  EXPECT_EQ(*b.commands.report("about", "listening_error"), "Command listen not allowed by ACL");

  p.events.emit_to("chrome-2", "ping", {{"a", 1}});
  // The pages that were refused are also addressed by name, so their silence shows the permission
  // at work and not a missing address.
  p.events.emit_to("content-2-0", "ping", {{"a", 2}});
  p.events.emit_to("about", "ping", {{"a", 3}});
  // A closing script tag and U+2028 can break text that is placed inside a script, so this payload
  // must come back unchanged.
  p.events.emit_all("ping", {{"b", "</script>\u2028"}});
  // The outcome of listen comes in as a "report" too, so only those with "got" count as events.
  auto received = [&](const std::string& label) {
    std::vector<json> got;
    for (const Call& c : b.commands.of("report", label)) {
      if (c.args.contains("got")) got.push_back(c.args["got"]);
    }
    return got;
  };
  // Two events are due: the one sent to chrome-2 and the broadcast, whose target is null.
  ASSERT_TRUE(wait_until([&] { return received("chrome-2").size() == 2; }));
  EXPECT_EQ(received("chrome-2")[0],
            (json{{"event", "ping"}, {"payload", {{"a", 1}}}, {"target", "chrome-2"}}));
  EXPECT_EQ(
      received("chrome-2")[1],
      (json{{"event", "ping"}, {"payload", {{"b", "</script>\u2028"}}}, {"target", nullptr}}));
  // A round trip through each other page: a delivered event would have been reported first.
  for (const char* label : {"about", "content-2-0"}) {
    ASSERT_TRUE(p.webviews.evaluate(label, "__QOVI_BRIDGE.invoke('report', {flushed: true})"));
  }
  ASSERT_TRUE(wait_until([&] {
    return b.commands.report("about", "flushed") && b.commands.report("content-2-0", "flushed");
  }));
  EXPECT_TRUE(received("about").empty());
  EXPECT_TRUE(received("content-2-0").empty());
}

TEST(GtkBridge, PageEmitsReachOtherOwnPages) {
  Bridged b;
  platform::Platform& p = backend();
  ASSERT_TRUE(p.webviews.add("qwin-2", own_view("theme", {600, 124, 300, 200})));
  ASSERT_TRUE(wait_until([&] { return b.all_ready() && b.commands.has("ready", "theme"); }));
  ASSERT_TRUE(p.webviews.evaluate(
      "theme", report_outcome("listening",
                              "__QOVI_BRIDGE.listen('saved', e => "
                              "__QOVI_BRIDGE.invoke('report', {got: e})).then(() => 1)")));
  // The listener must be in place before anything is emitted, or the event would pass unheard.
  ASSERT_TRUE(wait_until([&] { return b.commands.report("theme", "listening").has_value(); }));
  ASSERT_TRUE(p.webviews.evaluate(
      "chrome-2", report_outcome("emitted", "__QOVI_BRIDGE.emitTo('theme', 'saved', {x: 1})")));
  ASSERT_TRUE(p.webviews.evaluate(
      "about", report_outcome("emitted", "__QOVI_BRIDGE.emit('saved', {x: 2})")));
  // Waiting for the refusal as well makes sure that the attempt from "about" was really made and
  // answered.
  ASSERT_TRUE(wait_until([&] {
    return b.commands.report("theme", "got") && b.commands.report("about", "emitted_error");
  }));
  EXPECT_EQ(*b.commands.report("theme", "got"),
            (json{{"event", "saved"}, {"payload", {{"x", 1}}}, {"target", "theme"}}));
  EXPECT_EQ(*b.commands.report("about", "emitted_error"), "Command emit not allowed by ACL");
}

TEST(GtkBridge, OwnPagesShareLocalStorageAndMissingFilesAre404) {
  Bridged b;
  platform::Platform& p = backend();
  ASSERT_TRUE(wait_until([&] { return b.all_ready(); }));
  ASSERT_TRUE(p.webviews.evaluate(
      "chrome-2",
      "localStorage.setItem('shared', 'oui'); __QOVI_BRIDGE.invoke('report', {set: 1})"));
  // The report follows setItem in the same script, so once it is here the value has been written.
  ASSERT_TRUE(wait_until([&] { return b.commands.report("chrome-2", "set").has_value(); }));
  // The value reaches the other page's process asynchronously: it reads until it is there.
  ASSERT_TRUE(p.webviews.evaluate(
      "about",
      "(async () => { for (let i = 0; i < 100 && localStorage.getItem('shared') === null; i++)"
      " await new Promise((r) => setTimeout(r, 50));"
      " __QOVI_BRIDGE.invoke('report', {shared: localStorage.getItem('shared')}); })()"));
  // fetch resolves for a 404 as it does for a 200, so the status arrives as a value under "status"
  // and not as an error.
  ASSERT_TRUE(p.webviews.evaluate(
      "about", report_outcome("status", "fetch('qovi://app/missing.txt').then(r => r.status)")));
  ASSERT_TRUE(wait_until([&] {
    return b.commands.report("about", "shared") && b.commands.report("about", "status");
  }));
  EXPECT_EQ(*b.commands.report("about", "shared"), "oui");
  EXPECT_EQ(*b.commands.report("about", "status"), 404);
}

TEST(GtkBridge, OwnPageLoadsNoRemoteScriptAndStaysOnItsPage) {
  Bridged b;
  platform::Platform& p = backend();
  ASSERT_TRUE(wait_until([&] { return b.all_ready(); }));
  std::string script = "const s = document.createElement('script'); s.src = '" +
                       b.server.url("/evil.js") +
                       "'; s.onerror = () => __QOVI_BRIDGE.invoke('report', {blocked: 1});"
                       " document.head.appendChild(s);";
  ASSERT_TRUE(p.webviews.evaluate("chrome-2", script));
  ASSERT_TRUE(wait_until([&] { return b.commands.report("chrome-2", "blocked").has_value(); }));
  // The script's error event alone could also mean a failed download; no request at the server
  // shows that it was stopped before the network.
  EXPECT_FALSE(b.server.request_for("/evil.js"));

  ASSERT_TRUE(p.webviews.navigate("chrome-2", b.server.url("/remote.html")));
  // An answer through the bridge shows that the own page is still there after the attempt to
  // navigate, as the web page would have no bridge.
  ASSERT_TRUE(p.webviews.evaluate("chrome-2", "__QOVI_BRIDGE.invoke('report', {still: 1})"));
  ASSERT_TRUE(wait_until([&] { return b.commands.report("chrome-2", "still").has_value(); }));
  settle();
  EXPECT_EQ(*p.webviews.url("chrome-2"), "qovi://app/probe.html");
  // Neither the script nor the navigation may add to the single request made by content-2-1.
  EXPECT_EQ(b.server.requests().size(), 1u);  // the remote tab's page only
}

}  // namespace
}  // namespace qovi::e2e
