// The welcome window's first-run wizard on the real engine: a Chromium profile in the user's
// configuration folder is found, imported into favorites.json, and the chrome pages are told.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "data/favorites.h"
#include "shell/welcome_window.h"
#include "support/browser_harness.h"

namespace qovi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Plays a user's first run against a made-up home folder holding one Chrome profile. The program's
// entry point writes that home and sets the environment before handing over to the harness, and
// deletes it once the harness returns. The test opens the welcome window on the main thread and
// clicks its "next" button three times, to scan, import and finish, waiting for the page to show
// each result before going on. It then compares the saved favourites with the profile's bookmarks
// and checks that the chrome page heard of the change.
BrowserHarness& browser() {
  return BrowserHarness::get();
}

// Set before the browser starts, so the scan reads this home and nothing of the real user's.
fs::path make_fake_home() {
  fs::path home = fs::temp_directory_path() / ("qovi-import-e2e-" + std::to_string(::getpid()));
  fs::remove_all(home);
  // The "config" part matches XDG_CONFIG_HOME as set below.
  fs::path profile = home / "config/google-chrome/Default";
  fs::create_directories(profile);
  // One address on the bar and one inside a folder: the wizard counts addresses and not folders,
  // so it must announce 2 favourites.
  json bar = json::array({
      {{"type", "url"},
       {"id", "5"},
       {"guid", "a"},
       {"date_added", "13345678901234567"},
       {"name", "Exemple"},
       {"url", "https://example.org/"}},
      {{"type", "folder"},
       {"id", "6"},
       {"name", "Travail"},
       {"children",
        json::array({{{"type", "url"}, {"name", "Docs"}, {"url", "https://docs.example/"}}})}},
  });
  std::ofstream(profile / "Bookmarks") << json{
      {"checksum", "0"},
      {"roots", {{"bookmark_bar", {{"children", bar}, {"type", "folder"}}}}},
      {"version", 1}}.dump(3);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  return home;
}

std::string report(const std::string& label, const std::string& expression) {
  return browser().report(label, expression).value_or("<no answer>");
}

bool waits_for(const std::string& label, const std::string& expression, const std::string& want) {
  return BrowserHarness::wait_until([&] {
    return browser().report(label, expression, std::chrono::seconds(2)).value_or("") == want;
  });
}

TEST(Import, TheFirstRunWizardImportsAChromeProfileIntoTheFavourites) {
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("chrome-0"); }));
  // Listens before the import starts, so the event cannot be missed; the flag stays in the page
  // until the test reads it at the end.
  browser().evaluate(
      "chrome-0",
      "window.__QOVI_BRIDGE.listen('favorites-updated', () => { window.__favUpdated = true; })");
  ASSERT_TRUE(browser()
                  .on_main([] { return open_welcome_window(browser().app(), WelcomeMode::First); })
                  .ok());
  ASSERT_TRUE(BrowserHarness::wait_until([] { return page_ready("welcome"); }));
  EXPECT_EQ(report("welcome", "document.title"), "Bienvenue — QOVI Browser");
  EXPECT_EQ(report("welcome", "document.querySelector('#s-theme').hidden"), "false");

  browser().evaluate("welcome", "document.getElementById('next').click()");
  EXPECT_TRUE(
      waits_for("welcome", "document.getElementById('next').textContent", "Importer 2 favoris"))
      << report("welcome", "document.getElementById('sources').textContent");
  EXPECT_EQ(report("welcome", "document.querySelector('#sources .src.sel .name').textContent"),
            "Google Chrome");

  browser().evaluate("welcome", "document.getElementById('next').click()");
  EXPECT_TRUE(waits_for("welcome", "document.getElementById('s-done').hidden", "false"));
  EXPECT_EQ(report("welcome", "document.getElementById('donemsg').textContent"),
            "2 favoris importés. Ils sont dans votre barre de favoris.");

  auto file = favorites_path(browser().app());
  ASSERT_TRUE(file.ok());
  // A file that cannot be read becomes JSON null, which fails the comparison below instead of
  // throwing in the parser.
  json saved = json::parse(read_text_file(*file).value_or("null"));
  EXPECT_EQ(saved, json::parse(R"([{"type":"link","url":"https://example.org/","title":"Exemple"},
    {"type":"folder","name":"Travail","children":[{"type":"link","url":"https://docs.example/","title":"Docs"}]}])"));
  // The comparison with true turns a flag that was never set into "false", so the page gives a
  // definite answer at every try.
  EXPECT_TRUE(waits_for("chrome-0", "String(window.__favUpdated === true)", "true"));

  // The final button marks the onboarding done and closes the window.
  browser().evaluate("welcome", "document.getElementById('next').click()");
  EXPECT_TRUE(BrowserHarness::wait_until([] {
    return !browser().on_main([] { return browser().app().windows().exists("welcome"); });
  }));
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  std::filesystem::path home = qovi::e2e::make_fake_home();
  int status = qovi::e2e::BrowserHarness::main(argc, argv);
  // Removed only after the harness has returned, as the browser's HOME and configuration folder
  // lie in it.
  std::filesystem::remove_all(home);
  return status;
}
