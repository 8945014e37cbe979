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

LoopbackServer& server() {
  static LoopbackServer s({
      {"/visit.html", "<!doctype html><title>Visite</title><p>Une page.</p>"},
      {"/fav.html", "<!doctype html><title>Favori de test</title><p>À garder.</p>"},
      {"/menu.html", "<!doctype html><title>Par le menu</title><p>Ouverte du menu.</p>"},
  });
  return s;
}

json data_array(const char* name) {
  auto path = data_file_path(browser().app(), name);
  if (!path) return json::array();
  json value = json::parse(read_text_file(*path).value_or("[]"), nullptr, false);
  return value.is_array() ? value : json::array();
}

bool ready(const std::string& label) {
  return BrowserHarness::wait_until([&] {
    return browser().report(label, "document.readyState", 2s) == std::string("complete");
  });
}

bool loaded_title(const std::string& title) {
  return browser()
      .wait_event("chrome-0", "title-changed",
                  [&](const json& p) { return p.value("title", "") == title; })
      .has_value();
}

TEST(Favorites, AVisitLandsInHistoryJson) {
  ASSERT_TRUE(ready("chrome-0"));
  const std::string url = server().url("/visit.html");
  navigate_tab(0, 0, url);
  ASSERT_TRUE(BrowserHarness::wait_until([&] {
    json list = data_array("history.json");
    return !list.empty() && list.back().value("url", "") == url;
  })) << data_array("history.json").dump();
  EXPECT_TRUE(data_array("history.json").back()["ts"].is_number_integer());
}

TEST(Favorites, TheStarInOneWindowShowsTheFavouriteInTheBarOfAnother) {
  ASSERT_TRUE(ready("chrome-0"));
  browser().evaluate(
      "chrome-0",
      "window.__QOVI_BRIDGE.invoke('open_window', {url: 'about:blank', private: false})");
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-1"); }));
  ASSERT_TRUE(ready("chrome-1"));

  const std::string url = server().url("/fav.html");
  navigate_tab(0, 0, url);
  ASSERT_TRUE(loaded_title("Favori de test"));
  browser().evaluate("chrome-0", "document.getElementById('star').click()");
  ASSERT_TRUE(BrowserHarness::wait_until([] {
    return browser().report("favpicker", "document.getElementById('name').value", 2s) ==
           std::string("Favori de test");
  }));
  browser().evaluate("favpicker", "document.getElementById('add').click()");
  ASSERT_TRUE(BrowserHarness::wait_until([&] {
    json list = data_array("favorites.json");
    return !list.empty() && list.back().value("url", "") == url;
  })) << data_array("favorites.json").dump();
  EXPECT_EQ(data_array("favorites.json").back().dump(),
            json({{"type", "link"}, {"url", url}, {"title", "Favori de test"}}).dump());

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
  json tree = json::array(
      {{{"type", "folder"},
        {"name", "Dossier"},
        {"children", json::array({{{"type", "link"}, {"url", url}, {"title", "Par le menu"}}})}}});
  browser().evaluate("chrome-0",
                     "window.__QOVI_BRIDGE.invoke('save_favorites', {data: " + js(tree.dump()) +
                         "}).then(() => window.__QOVI_BRIDGE.emit("
                         "'favorites-updated', null))");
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
  EXPECT_TRUE(loaded_title("Par le menu"));
  EXPECT_TRUE(BrowserHarness::wait_until(
      [] {
        auto v = browser().on_main([] { return browser().app().windows().is_visible("favmenu"); });
        return v && !*v;
      },
      5s));
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  return qovi::e2e::BrowserHarness::main(argc, argv);
}
