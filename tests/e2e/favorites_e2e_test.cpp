// The real browser under Xvfb: a visit in history.json, a favourite added with the star in one
// window shown in the bar of another, and a link of the folder menu loaded in the owner's tab.
#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "app/file_io.h"
#include "support/browser_harness.h"
#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

BrowserHarness& browser() {
  return BrowserHarness::get();
}

// One server for the whole run. The titles differ because loaded_title recognises a page by its
// title alone, so a new page needs a title of its own.
LoopbackServer& server() {
  static LoopbackServer s({
      {"/visit.html", "<!doctype html><title>Visite</title><p>Une page.</p>"},
      {"/fav.html", "<!doctype html><title>Favori de test</title><p>À garder.</p>"},
      {"/menu.html", "<!doctype html><title>Par le menu</title><p>Ouverte du menu.</p>"},
      {"/one.html", "<!doctype html><title>Premier</title>"},
      {"/two.html", "<!doctype html><title>Second</title>"},
  });
  return s;
}

// No path, an unreadable file, bad JSON and a value that is not an array all come back as an empty
// array. The waits can thus poll a file that does not exist yet or is not complete, and just try
// again.
json data_array(const char* name) {
  auto path = data_file_path(browser().app(), name);
  if (!path) return json::array();
  json value = json::parse(read_text_file(*path).value_or("[]"), nullptr, false);
  return value.is_array() ? value : json::array();
}

bool ready(const std::string& label) {
  // A report without an answer is nullopt, which does not equal "complete", so a page that is
  // still starting leads to another try and not to a failure.
  return BrowserHarness::wait_until([&] {
    return browser().report(label, "document.readyState", 2s) == std::string("complete");
  });
}

// Listens to the first window's chrome, so a title that changes in another window does not count.
bool loaded_title(const std::string& title) {
  return browser()
      .wait_event("chrome-0", "title-changed",
                  [&](const json& p) { return p.value("title", "") == title; })
      .has_value();
}

// Saves a tree as a page would and announces it.
void store_favorites(const json& tree) {
  // The tree is encoded twice: dump makes it JSON text and js makes that text a script literal, so
  // the command receives a string. The announcement waits in then, because windows that reload on
  // it must find the new tree already saved.
  browser().evaluate("chrome-0",
                     "window.__QOVI_BRIDGE.invoke('save_favorites', {data: " + js(tree.dump()) +
                         "}).then(() => window.__QOVI_BRIDGE.emit("
                         "'favorites-updated', null))");
}

// The titles come in bar order, as in "Lectures|Premier|Second", so one comparison checks content
// and order. nullopt means that the page gave no answer.
std::optional<std::string> bar_titles(const std::string& chrome) {
  return browser().report(chrome,
                          "[...document.querySelectorAll('#favlist .favchip')]"
                          ".map((c) => c.title).join('|')",
                          2s);
}

// The screen point at the centre of the element a page's expression names.
std::optional<Point> centre_of(const std::string& page, const std::string& window,
                               const std::string& element) {
  // The page gives the centre relative to its view, and the window's client origin moves it to the
  // screen. A box at left 100, top 8, 30 wide and 24 high reports "115 20"; with an origin of 50,
  // 40 the point is 165, 60. Rounding in the page keeps the text to whole numbers, as sscanf
  // expects here.
  auto box = browser().report(page, "(() => { const r = (" + element +
                                        ").getBoundingClientRect(); return Math.round(r.left + "
                                        "r.width / 2) + ' ' + Math.round(r.top + r.height / 2); "
                                        "})()");
  long x = 0;
  long y = 0;
  if (!box || std::sscanf(box->c_str(), "%ld %ld", &x, &y) != 2) return std::nullopt;
  const Point origin = browser().client_origin(window);
  return Point{origin.x + x, origin.y + y};
}

// Visits the loopback page in the first tab and waits until history.json ends with it.
bool visit_lands_in_history(const std::string& url) {
  navigate_tab(0, 0, url);
  return BrowserHarness::wait_until([&] {
    json list = data_array("history.json");
    // New visits are expected at the end of the list. The empty check has to come first, since
    // back() needs an element.
    return !list.empty() && list.back().value("url", "") == url;
  });
}

TEST(Favorites, AVisitLandsInHistoryJson) {
  ASSERT_TRUE(ready("chrome-0"));
  const std::string url = server().url("/visit.html");
  ASSERT_TRUE(visit_lands_in_history(url)) << data_array("history.json").dump();
  EXPECT_TRUE(data_array("history.json").back()["ts"].is_number_integer());
}

// The history window draws its rows in boxes the engine skips out of view, and makes icons
// only near the view: the visit shows with its icon (the site has none: its letter tile).
TEST(Favorites, TheHistoryWindowShowsTheVisitWithItsIcon) {
  ASSERT_TRUE(ready("chrome-0"));
  const std::string url = server().url("/visit.html");
  ASSERT_TRUE(visit_lands_in_history(url));
  browser().evaluate("chrome-0", "document.getElementById('hist').click()");
  ASSERT_TRUE(BrowserHarness::wait_until([&] {
    // The ?. yields undefined while the list has no row yet, so the wait goes on instead of the
    // script throwing.
    return page_ready("history") &&
           browser().report("history", "document.querySelector('#list .row .url')?.textContent",
                            2s) == url;
  }));
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("history", "document.querySelector('#list .row .icon').textContent",
                            2s) == std::string("1");
  })) << browser()
             .report("history", "document.querySelector('#list .row .icon').outerHTML")
             .value_or("no answer");
  // Out of the way of the clicks of the next tests.
  EXPECT_TRUE(browser().on_main([] { return browser().app().windows().close("history"); }));
}

TEST(Favorites, TheStarInOneWindowShowsTheFavouriteInTheBarOfAnother) {
  ASSERT_TRUE(ready("chrome-0"));
  browser().evaluate(
      "chrome-0",
      "window.__QOVI_BRIDGE.invoke('open_window', {url: 'about:blank', private: false})");
  // The second window must be up before the favourite is added, since the test is about an open
  // bar that follows a change made elsewhere.
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-1"); }));
  ASSERT_TRUE(ready("chrome-1"));

  const std::string url = server().url("/fav.html");
  navigate_tab(0, 0, url);
  // The star acts on the page in the tab, so the click waits until the new page's title has
  // reached the chrome.
  ASSERT_TRUE(loaded_title("Favori de test"));
  browser().evaluate("chrome-0", "document.getElementById('star').click()");
  // Waiting for the filled name shows that the picker has received the page; a click on its button
  // before that could save something else.
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("favpicker", "document.getElementById('name').value", 2s) ==
           std::string("Favori de test");
  }));
  browser().evaluate("favpicker", "document.getElementById('add').click()");
  ASSERT_TRUE(BrowserHarness::wait_until([&] {
    json list = data_array("favorites.json");
    return !list.empty() && list.back().value("url", "") == url;
  })) << data_array("favorites.json").dump();
  // Compared as text, which also rejects an extra field. The order of the fields written here does
  // not matter, as the JSON library sorts the keys of an object.
  EXPECT_EQ(data_array("favorites.json").back().dump(),
            json({{"type", "link"}, {"url", url}, {"title", "Favori de test"}}).dump());

  // The whole bar is compared, so this expects a profile with no other favourite; the tests before
  // this one add none.
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-1",
                            "[...document.querySelectorAll('#favlist .favchip')]"
                            ".map((c) => c.title).join('|')",
                            2s) == std::string("Favori de test");
  }));
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-0", "document.getElementById('star').textContent", 2s) ==
           std::string("★");
  }));
}

TEST(Favorites, AClickInTheFolderMenuLoadsTheLinkInTheOwnersTab) {
  ASSERT_TRUE(ready("chrome-0"));
  const std::string url = server().url("/menu.html");
  // The arrays are spelled out with json::array because the library guesses the type of a braced
  // list, and a list of pairs that start with a string would become an object.
  json tree = json::array(
      {{{"type", "folder"},
        {"name", "Dossier"},
        {"children", json::array({{{"type", "link"}, {"url", url}, {"title", "Par le menu"}}})}}});
  store_favorites(tree);
  // Saving and announcing are asynchronous, so the folder must show in the bar before it can be
  // clicked. Numbers come back from report as text, hence "1".
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("chrome-0",
                            "document.querySelectorAll('#favlist .favchip.folder').length",
                            2s) == std::string("1");
  }));
  browser().evaluate("chrome-0", "document.querySelector('#favlist .favchip.folder').click()");
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("favmenu", "document.querySelectorAll('#panel .row').length", 2s) ==
           std::string("1");
  }));
  browser().evaluate("favmenu", "document.querySelector('#panel .row').click()");
  // The title change has to arrive at chrome-0: the link loads in the window that owns the menu,
  // not in the menu's own page.
  EXPECT_TRUE(loaded_title("Par le menu"));
  EXPECT_TRUE(BrowserHarness::wait_until(
      [] {
        // Needs an answer that says hidden. A failed query does not pass for a closed menu, and
        // the wait tries again.
        auto v = browser().on_main([] { return browser().app().windows().is_visible("favmenu"); });
        return v && !*v;
      },
      5s));
}

TEST(Favorites, TheManagerOpenedFromTheToolbarRenamesAndMovesAndTheBarFollows) {
  ASSERT_TRUE(ready("chrome-0"));
  const std::string one = server().url("/one.html");
  const std::string two = server().url("/two.html");
  auto link = [](const std::string& url, const std::string& title) {
    return json{{"type", "link"}, {"url", url}, {"title", title}};
  };
  // Replaces the whole tree, so favourites left by earlier tests do not shift the row numbers used
  // below.
  store_favorites(
      json::array({{{"type", "folder"}, {"name", "Lectures"}, {"children", json::array()}},
                   link(one, "Premier"),
                   link(two, "Second")}));
  ASSERT_TRUE(BrowserHarness::wait_until(
      [] { return bar_titles("chrome-0") == std::string("Lectures|Premier|Second"); }));

  // The button belongs to the page chrome-0, but its place on the screen comes from the window
  // qwin-0. Real pointer input needs screen points, unlike the scripted clicks of the other tests.
  auto button = centre_of("chrome-0", "qwin-0", "document.getElementById('favmgr')");
  ASSERT_TRUE(button);
  ASSERT_EQ(shell("xdotool mousemove --sync " + at(*button) + " click 1"), 0);
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return page_ready("manager") &&
           browser().report("manager", "document.querySelectorAll('#panel .prow').length", 2s) ==
               std::string("3");
  }));

  // Renaming by the keyboard in the panel row's field; Enter saves. ASCII only: xdotool types
  // other letters by remapping a key, which a loaded machine can miss.
  auto field =
      centre_of("manager", "manager", "document.querySelectorAll('#panel .prow input')[1]");
  // Rows follow the tree, with the folder at 0, so input 1 is the title "Premier".
  ASSERT_TRUE(field);
  // ctrl+a selects the old title, so that the typed text replaces it instead of being inserted
  // into it.
  ASSERT_EQ(shell("xdotool mousemove --sync " + at(*field) + " click 1 key ctrl+a"), 0);
  ASSERT_EQ(shell("xdotool type --delay 20 'Renomme' && xdotool key Return"), 0);
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    json list = data_array("favorites.json");
    // The size is checked before list[1] is read, as the file may give an empty array while it is
    // being polled.
    return list.size() == 3 && list[1].value("title", "") == "Renomme";
  })) << data_array("favorites.json").dump();
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    return bar_titles("chrome-0") == std::string("Lectures|Renomme|Second");
  })) << bar_titles("chrome-0").value_or("no answer");

  // Moving by dragging the row's grip onto the folder's row in the tree.
  auto grip = centre_of("manager", "manager", "document.querySelectorAll('#panel .prow .grip')[2]");
  // Searched in the tree by its text, because the panel shows a row for the same folder. The grip
  // at index 2 belongs to "Second".
  auto folder_row = centre_of("manager", "manager",
                              "[...document.querySelectorAll('#tree .trow')]"
                              ".find((r) => r.textContent.includes('Lectures'))");
  ASSERT_TRUE(grip && folder_row);
  // A stop halfway makes the pointer move with the button down before it reaches the target, as a
  // hand would. From 100, 200 to 40, 100 it passes through 70, 150.
  const Point half{(grip->x + folder_row->x) / 2, (grip->y + folder_row->y) / 2};
  // One command holds the whole gesture, so the button is not left down between two calls. The
  // pause lets the page handle the last move before the release drops the row.
  ASSERT_EQ(shell("xdotool mousemove --sync " + at(*grip) + " mousedown 1 mousemove --sync " +
                  at(half) + " mousemove --sync " + at(*folder_row) + " sleep 0.2 mouseup 1"),
            0);
  // "Second" must have left the top level and become the folder's child, and the renamed link must
  // have kept its address.
  const json moved = json::array(
      {{{"type", "folder"}, {"name", "Lectures"}, {"children", json::array({link(two, "Second")})}},
       link(one, "Renomme")});
  EXPECT_TRUE(BrowserHarness::wait_until([&] { return data_array("favorites.json") == moved; }))
      << data_array("favorites.json").dump();
  // The bar shows the top level, so the moved link disappears from it.
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    return bar_titles("chrome-0") == std::string("Lectures|Renomme");
  })) << bar_titles("chrome-0").value_or("no answer");
  // The manager's own panel must follow too, not just the file and the bar.
  EXPECT_EQ(browser().report("manager",
                             "[...document.querySelectorAll('#panel .prow input')]"
                             ".map((e) => e.value).join('|')"),
            "Lectures|Renomme");
  // Keeps a picture of the screen; its exit status is ignored, so a failed capture does not fail
  // the test.
  shell("import -window root " + out_dir() + "/favorites-manager.png");
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
