// The stored theme and its two commands.
#include <sys/stat.h>

#include <regex>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "host_fixture.h"
#include "platform/assets.h"
#include "shell/theme.h"

namespace qovi {
namespace {

using nlohmann::json;
using testing::HostFixture;

// Checks how the stored theme is read, turned into a script and a window colour, and saved. Tests
// write the theme file directly or through save_theme, then compare what the loading functions and
// the two commands give back. Most of the reading cases end at this default text, which stands in
// for a missing or broken file. A host is made per case, so no file is left over from the one
// before, and it need not be started for the commands to answer.
constexpr const char* kDefault = R"({"preset":"violet","accent":null})";

// Loading asks only for valid JSON, not for a theme's shape, so a bare 5 passes. A valid file
// comes back byte for byte, blanks included. The function and the command must agree.
TEST(Theme, LoadGivesTheFileOrTheDefault) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::string loaded;
  };
  const Case cases[] = {
      {"missing file", std::nullopt, kDefault},
      {"bare number", "5", "5"},
      {"broken JSON", "{bad", kDefault},
      {"stored unchanged", R"({ "preset" : "nuit" })", R"({ "preset" : "nuit" })"}};
  for (const Case& c : cases) {
    HostFixture host;
    // No value means that no file is written, which is different from an empty one.
    if (c.file) {
      ASSERT_TRUE(write_file_atomic(*theme_path(host.app), *c.file).ok());
    }
    EXPECT_EQ(load_theme_json(host.app), c.loaded) << c.what;
    EXPECT_EQ(host.invoke("theme", "load_theme").value, json(c.loaded)) << c.what;
  }
  EXPECT_EQ(std::string(kDefault).size(), 33u);
}

// The script is built from the parsed value, so the line break and the blanks of the file
// disappear. The members keep the file's order, preset before accent, which a parse that sorts its
// keys would turn round. The closing tag inside the accent passes through unchanged.
TEST(Theme, InitScriptIsAReserialisedParse) {
  HostFixture host;
  EXPECT_EQ(theme_init_script(host.app), std::string("window.__QOVI_THEME=") + kDefault + ";");
  ASSERT_TRUE(write_file_atomic(*theme_path(host.app), R"( {"preset":"nuit",
      "accent":"</script>"} )")
                  .ok());
  EXPECT_EQ(theme_init_script(host.app),
            R"(window.__QOVI_THEME={"preset":"nuit","accent":"</script>"};)");
  ASSERT_TRUE(write_file_atomic(*theme_path(host.app), "5").ok());
  EXPECT_EQ(theme_init_script(host.app), "window.__QOVI_THEME=5;");
}

// The colour is looked up by an exact preset name and never taken from the file. An unknown name,
// a name with more text behind it, a number, an array or broken JSON all give the default #1a1240.
// The accent plays no part.
TEST(Theme, BackgroundIsThePresetsOrTheDefault) {
  struct Case {
    std::optional<std::string> file;
    const char* background;
  };
  const Case cases[] = {
      {std::nullopt, "#1a1240"},
      {R"({"preset":"nuit","accent":"#abcdef"})", "#0e1014"},
      {R"({"preset":"clair"})", "#f4f5fb"},
      {R"({"preset":"rose"})", "#1a1240"},
      {R"({"preset":"nuit; } * { color: red"})", "#1a1240"},
      {R"({"preset":5})", "#1a1240"},
      {R"(["nuit"])", "#1a1240"},
      {"{bad", "#1a1240"},
  };
  for (const Case& c : cases) {
    HostFixture host;
    if (c.file) {
      ASSERT_TRUE(write_file_atomic(*theme_path(host.app), *c.file).ok());
    }
    EXPECT_EQ(theme_background(host.app), c.background) << c.file.value_or("(no file)");
  }
}

// The window colours are a copy of the pages' preset table: they must not drift apart.
TEST(Theme, BackgroundsAreThePagesPresetColours) {
  auto script = platform::find_asset("theme-common.js");
  ASSERT_TRUE(script);
  // A copy that outlives the loop, because the regex iterators point into it.
  const std::string text(script->bytes);
  // Matches entries such as name: { bg: '#0e1014', with exactly six lower-case hex digits. The
  // table in the script has to keep this form to be found.
  const std::regex preset(R"((\w+): \{ bg: '(#[0-9a-f]{6})')");
  int presets = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), preset);
       it != std::sregex_iterator(); ++it, ++presets) {
    HostFixture host;
    const std::string name = (*it)[1];
    ASSERT_TRUE(write_file_atomic(*theme_path(host.app), json{{"preset", name}}.dump()).ok());
    EXPECT_EQ(theme_background(host.app), (*it)[2].str()) << name;
  }
  // Without this the test would pass with nothing compared if the pattern stopped matching.
  EXPECT_GT(presets, 0);
}

TEST(Theme, SaveStoresTheTextAndTellsEveryPage) {
  HostFixture host;
  const std::string text = R"({"preset":"nuit","accent":"#ABCDEF"})";
  auto reply = host.invoke("theme", "save_theme", {{"data", text}});
  ASSERT_FALSE(reply.rejected) << reply.error;
  // Stored as sent, the capitals of the accent included.
  EXPECT_EQ(read_text_file(*theme_path(host.app)).value_or(""), text);
  auto sent = host.fake.events.to("*");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "theme-changed");
  // The event carries the theme as a string holding JSON, so a page has to parse it.
  EXPECT_EQ(sent[0].payload, json(text));
}

TEST(Theme, SaveRefusesWhatIsNotJson) {
  HostFixture host;
  auto reply = host.invoke("theme", "save_theme", {{"data", "{nope"}});
  EXPECT_EQ(reply.error, "thème invalide");
  // The check comes before both the write and the broadcast, so neither happens.
  EXPECT_TRUE(host.fake.events.all().empty());
  EXPECT_FALSE(std::filesystem::exists(*theme_path(host.app)));
}

TEST(Theme, WriteErrorIsTheSystemsTextAndSendsNothing) {
  HostFixture host;
  // Makes the theme path itself a directory, so writing a file there fails. The reply is the
  // system's own wording, and no page is told of a theme that was not stored.
  std::filesystem::create_directories(*theme_path(host.app) / "in-the-way");
  auto reply = host.invoke("theme", "save_theme", {{"data", "{}"}});
  EXPECT_EQ(reply.error, "Is a directory");
  EXPECT_TRUE(host.fake.events.all().empty());
}

TEST(Theme, TabsCannotReadOrSaveIt) {
  // The label content-0-0 alone gets the refusal; no such tab has been opened here.
  HostFixture host;
  EXPECT_EQ(host.invoke("content-0-0", "load_theme").error,
            "Action non autorisée depuis une page web.");
  EXPECT_EQ(host.invoke("content-0-0", "save_theme", {{"data", "{}"}}).error,
            "Action non autorisée depuis une page web.");
}

}  // namespace
}  // namespace qovi
