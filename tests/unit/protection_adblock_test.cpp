// Ad blocking's host side: the switch, the block list, the host table, start-up and commands.
#include <sys/stat.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "app/file_io.h"
#include "host_fixture.h"
#include "protection/ad_engine.h"
#include "protection/ad_hosts.h"
#include "protection/adblock_flag.h"
#include "protection/adblock_setup.h"
#include "protection/cosmetic_filter.h"
#include "protection/text_lines.h"
#include "protection/user_blocklist.h"
#include "shell/hook_services.h"

namespace qovi {
namespace {

using nlohmann::json;
using testing::HostFixture;

// Whitespace around the word is ignored, but case and quotes count. A bare lower-case false
// switches blocking off, while an absent, empty or garbled file leaves it on.
TEST(AdblockFlag, StartsOnUnlessTheFileSaysFalse) {
  struct Case {
    std::optional<std::string> file;
    bool on;
  };
  const Case cases[] = {
      {std::nullopt, true}, {"true", true},         {"false", false},
      {" false\n", false},  {"\tfalse\r\n", false}, {"False", true},
      {"FALSE", true},      {"falsey", true},       {"", true},
      {"\x01\xff", true},   {"\"false\"", true},
  };
  for (const Case& c : cases) {
    HostFixture host;
    if (c.file) {
      // The file has to exist before start, because the saved switch is taken up at start-up.
      ASSERT_TRUE(write_file_atomic(*adblock_flag_path(host.app), *c.file).ok());
    }
    host.start();
    EXPECT_EQ(host.invoke("chrome-0", "adblock_get").value, json(c.on))
        << c.file.value_or("<none>");
    ASSERT_TRUE(host.app.state().get<HookServices>()->adblock_on);
    EXPECT_EQ(host.app.state().get<HookServices>()->adblock_on(), c.on);
  }
}

TEST(AdblockFlag, SetStoresTheSwitchAndReachesTheWebProcesses) {
  HostFixture host;
  host.start();
  // This first call comes from a tab's label and is accepted just like one from chrome-0.
  EXPECT_EQ(host.invoke("content-0-0", "adblock_set", {{"enabled", false}}).value, json(nullptr));
  EXPECT_EQ(read_text_file(*adblock_flag_path(host.app)), "false");
  EXPECT_EQ(host.invoke("chrome-0", "adblock_get").value, json(false));
  EXPECT_FALSE(host.fake.webviews.request_filter()->on);
  EXPECT_EQ(host.invoke("chrome-0", "adblock_set", {{"enabled", true}}).value, json(nullptr));
  EXPECT_EQ(read_text_file(*adblock_flag_path(host.app)), "true");
  EXPECT_TRUE(host.fake.webviews.request_filter()->on);
  // The text "false" is rejected rather than converted, and the read below shows that the switch
  // kept its last value, true.
  EXPECT_TRUE(host.invoke("chrome-0", "adblock_set", {{"enabled", "false"}}).rejected)
      << "a text is no boolean";
  EXPECT_EQ(host.invoke("chrome-0", "adblock_get").value, json(true));
}

TEST(AdblockFlag, UnwritableFolderIsTheErrorButTheSwitchChanges) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  HostFixture host;
  host.start();
  // Mode 0500 still lets the folder be read and entered but forbids creating files in it, so
  // storing the flag fails.
  ASSERT_EQ(::chmod(host.fake.os.data_dir->c_str(), 0500), 0);
  auto reply = host.invoke("chrome-0", "adblock_set", {{"enabled", false}});
  ::chmod(host.fake.os.data_dir->c_str(), 0700);
  // The caller gets the error although the switch in memory has already moved. With no file
  // written, the change lasts for this run and the next start falls back to on.
  EXPECT_TRUE(reply.rejected);
  EXPECT_FALSE(reply.error.empty());
  EXPECT_EQ(host.invoke("chrome-0", "adblock_get").value, json(false));
  EXPECT_FALSE(read_text_file(*adblock_flag_path(host.app)).has_value()) << "next start: on";
}

TEST(UserBlocklist, LinesTrimmedLoweredCommentsAndBlanksSkipped) {
  // The carriage return goes with the trimmed whitespace, so a file with Windows line ends gives
  // the same hosts. Five lines go in and two entries come out, in file order.
  UserBlocklist list = parse_blocklist("  Tracker.Example.COM \r\n# a note\n\n\t\nads.test");
  EXPECT_EQ(list.hosts, (std::vector<std::string>{"tracker.example.com", "ads.test"}));
  EXPECT_TRUE(parse_blocklist("").hosts.empty());
  // Binary garbage is taken as it is: entries that match no host.
  UserBlocklist garbage = parse_blocklist(std::string("\x00\xff\xfe\n\x80", 5));
  EXPECT_FALSE(is_ad_host("example.com", garbage));
}

TEST(IsAdHost, BuiltInTableThenTheBlockList) {
  UserBlocklist list = parse_blocklist("Blocked.Example\n");
  struct Case {
    const char* host;
    bool ad;
  };
  const Case cases[] = {
      {"doubleclick.net", true},
      {"ad.doubleclick.net", true},
      {"AD.DoubleClick.NET", true},
      {"doubleclick.net.", true},
      {"notdoubleclick.net", false},
      {"doubleclick.net.example", false},
      {"blocked.example", true},
      {"www.blocked.example", true},
      {"unblocked.example", false},
      {"example", false},
      {"", false},
      {".", false},
      {"doubleclick.net..", false},
      {"duckduckgo.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_ad_host(c.host, list), c.ad) << c.host;
  // The size is pinned, so adding or removing a built-in host means changing this number as well.
  EXPECT_EQ(ad_host_table().size(), 25u);
  for (std::string_view entry : ad_host_table()) {
    // Entries have to be kept lower-case and without a leading dot, the same form in which the
    // block list stores its hosts.
    EXPECT_EQ(entry, ascii_lower(entry));
    EXPECT_FALSE(entry.starts_with("."));
  }
}

TEST(AdblockStartup, BlockListReachesTheNavigationCheck) {
  HostFixture host;
  ASSERT_TRUE(
      write_file_atomic(*data_file_path(host.app, "blocklist.txt"), " Mine.Example \n").ok());
  // Start-up reads the block list, so the file is written first. Its padded, mixed-case line ends
  // up as mine.example.
  host.start();
  auto services = host.app.state().get<HookServices>();
  ASSERT_TRUE(services->is_ad_host);
  EXPECT_TRUE(services->is_ad_host("www.mine.example"));
  // This host is not in the user's file, so the hook must consult the built-in table too.
  EXPECT_TRUE(services->is_ad_host("googletagmanager.com"));
  EXPECT_FALSE(services->is_ad_host("yours.example"));
  EXPECT_EQ(services->cosmetic_filter_script(), cosmetic_filter_script());
}

TEST(AdblockStartup, TabHooksRefuseAdHostsAndHideAdsWhileOn) {
  HostFixture host;
  ASSERT_TRUE(write_file_atomic(*data_file_path(host.app, "blocklist.txt"), "mine.example\n").ok());
  host.start();
  platform::fake::FakeWebView* tab = host.fake.webviews.find("content-0-0");
  ASSERT_TRUE(tab);
  // The same hooks are used before and after the switch changes. They must therefore look up its
  // current state on each call, since an open tab is not given new hooks.
  auto& hooks = tab->options.hooks;
  EXPECT_FALSE(hooks.navigation("https://securepubads.doubleclick.net/page"));
  EXPECT_FALSE(hooks.navigation("https://www.mine.example/"));
  EXPECT_TRUE(hooks.navigation("https://notmine.example/"));
  hooks.page_load(platform::LoadEvent::Finished, "https://site.example/");
  ASSERT_FALSE(tab->scripts.empty());
  // The hiding script has to be the first one the tab runs after the load finishes.
  EXPECT_EQ(tab->scripts.front(), cosmetic_filter_script());

  host.invoke("chrome-0", "adblock_set", {{"enabled", false}});
  EXPECT_TRUE(hooks.navigation("https://securepubads.doubleclick.net/page"));
  EXPECT_TRUE(hooks.navigation("https://www.mine.example/"));
  // Scripts of the first load are dropped so that the loop sees just those of the second. Other
  // scripts may still run there; the hiding script may not.
  tab->scripts.clear();
  hooks.page_load(platform::LoadEvent::Finished, "https://site.example/");
  for (const std::string& script : tab->scripts) EXPECT_NE(script, cosmetic_filter_script());
}

// EasyList alone decides. Missing or made of whitespace, it calls for a download even when
// EasyPrivacy is there, while a missing EasyPrivacy does not. A lone comment line counts as
// content.
TEST(AdblockStartup, EasyListDecidesTheDownload) {
  struct Case {
    std::optional<std::string> easylist;
    std::optional<std::string> easyprivacy;
    bool download;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, true},        {std::nullopt, "||tracker.test^", true},
      {" \n\t\r\n", "||tracker.test^", true},    {"||ads.test^", std::nullopt, false},
      {"! only a comment", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lists_need_download({c.easylist, c.easyprivacy}), c.download)
        << c.easylist.value_or("<none>");
  }
}

TEST(AdblockStartup, EngineFromTheBuiltInRulesAndTheCachedLists) {
  HostFixture host;
  std::filesystem::path folder = *data_file_path(host.app, "adblock");
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(
      write_file_atomic(folder / "easylist.txt", "! Title\r\n||ads.test^\r\n/banner/*\n").ok());
  host.start();
  auto engine = host.app.state().get<AdEngine>();
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->engine().rule_count(), 44u);
  auto blocked = [&engine](const char* url) {
    return engine->engine().check(*filter::make_request(url, "https://site.example/", "image"));
  };
  EXPECT_TRUE(blocked("https://cdn.ads.test/x.png"));
  EXPECT_TRUE(blocked("https://site.example/banner/1.png"));
  EXPECT_FALSE(blocked("https://site.example/logo.png"));
  // The web processes map the image cached beside the lists, given before the first tab.
  ASSERT_TRUE(host.fake.webviews.request_filter());
  EXPECT_TRUE(host.fake.webviews.filter_set_before_views());
  EXPECT_EQ(host.fake.webviews.request_filter()->image_file, folder / kImageFileName);
  // The file starts with the key, so whoever maps it must skip that many bytes to reach the image.
  EXPECT_EQ(host.fake.webviews.request_filter()->image_offset, kImageKeySize);
}

TEST(AdblockStartup, NoDataFolderGivesTheBuiltInRulesAlone) {
  HostFixture host;
  // Reset before start, so setup itself runs without a folder and no lists or cached image can be
  // found.
  host.fake.os.data_dir.reset();
  host.start();
  auto engine = host.app.state().get<AdEngine>();
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->engine().rule_count(), 42u);
  EXPECT_TRUE(engine->image_file().empty());
  EXPECT_EQ(host.invoke("chrome-0", "adblock_get").value, json(true));
  auto reply = host.invoke("chrome-0", "adblock_set", {{"enabled", false}});
  // The switch cannot be stored without a path, so the command fails, whereas reading it still
  // gives the default.
  EXPECT_TRUE(reply.rejected);
  EXPECT_EQ(reply.error, "unknown path");
}

}  // namespace
}  // namespace qovi
