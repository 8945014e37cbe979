// The engine's image cached beside the lists: loaded when what it was built from is unchanged,
// rebuilt otherwise.
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/file_io.h"
#include "filter/filter_set.h"
#include "filter/image_format.h"
#include "protection/ad_engine.h"

namespace qovi {
namespace {

// Gives each test a folder of its own, with the test's name in the path, so that no test loads an
// image cached by another. The two texts are EasyList and EasyPrivacy, in that order.
class EngineCache : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("qovi-cache-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // A missing file reads as empty text, the same as an empty one.
  std::string image() { return read_text_file(folder / kImageFileName).value_or(""); }
  bool blocks(const AdEngine& e, const char* url) {
    return e.engine().check(*filter::make_request(url, "https://site.example/", "script"));
  }

  std::filesystem::path folder;
  ListTexts lists{"||ads.test^\n", "||tracker.test^\n"};
};

TEST_F(EngineCache, UnchangedListsLoadTheImage) {
  auto built = AdEngine::make(lists, folder);
  EXPECT_FALSE(built->loaded_from_cache());
  std::string written = image();
  // The file is the key followed by the image, so one that holds any rules is longer than the key.
  ASSERT_GT(written.size(), kImageKeySize);
  auto loaded = AdEngine::make(lists, folder);
  EXPECT_TRUE(loaded->loaded_from_cache());
  EXPECT_EQ(loaded->image_file(), folder / kImageFileName);
  // This rule comes from EasyPrivacy, which shows that the loaded image covers the second list
  // too.
  EXPECT_TRUE(blocks(*loaded, "https://x.tracker.test/t.js"));
  EXPECT_FALSE(blocks(*loaded, "https://site.example/app.js"));
  EXPECT_EQ(image(), written) << "a load writes nothing";
}

// Each pass first puts back the image of the original lists, so the changed texts meet a key that
// does not fit. The first make must rebuild and store, and the second must load what was stored.
// The case of equal size shows that the key depends on the bytes and not just on the length.
TEST_F(EngineCache, WhatItWasBuiltFromDecides) {
  struct Case {
    const char* what;
    ListTexts changed;
  };
  const Case cases[] = {
      {"another EasyList", {"||ads.test^\n||more.test^\n", "||tracker.test^\n"}},
      {"same size, other bytes", {"||adz.test^\n", "||tracker.test^\n"}},
      {"EasyPrivacy gone", {"||ads.test^\n", std::nullopt}},
      {"EasyPrivacy empty", {"||ads.test^\n", ""}},
  };
  for (const Case& c : cases) {
    (void)AdEngine::make(lists, folder);
    auto again = AdEngine::make(c.changed, folder);
    EXPECT_FALSE(again->loaded_from_cache()) << c.what;
    EXPECT_TRUE(AdEngine::make(c.changed, folder)->loaded_from_cache()) << c.what;
  }
  // Swapping the two texts gives another key, so each list's position counts.
  EXPECT_NE(image_key(lists), image_key({lists.easyprivacy, lists.easylist}));
}

TEST_F(EngineCache, AnotherFormatVersionRebuilds) {
  (void)AdEngine::make(lists, folder);
  std::string text = image();
  // The spaces on both sides keep the digits from matching inside a longer number.
  std::string version = " " + std::to_string(filter::image::kVersion) + " ";
  std::size_t at = text.find(version);
  // This also fails when the text is not found, since npos is larger than the key size.
  ASSERT_LT(at, kImageKeySize);
  text.replace(at, version.size(), " " + std::to_string(filter::image::kVersion - 1) + " ");
  ASSERT_TRUE(write_file_atomic(folder / kImageFileName, text).ok());
  EXPECT_FALSE(AdEngine::make(lists, folder)->loaded_from_cache());
  EXPECT_TRUE(AdEngine::make(lists, folder)->loaded_from_cache());
}

TEST_F(EngineCache, DamagedImageIsRebuilt) {
  (void)AdEngine::make(lists, folder);
  std::string good = image();
  // Most of these keep the right key in front, so a matching key is not enough: the image behind
  // it has to be checked before it is used. The last one even keeps the full length and replaces
  // the whole body with 0xff bytes.
  const std::string damaged[] = {
      "",                                                   // nothing to map
      good.substr(0, kImageKeySize - 1),                    // shorter than the key
      good.substr(0, kImageKeySize),                        // the key alone
      good.substr(0, kImageKeySize + 7),                    // cut inside the header
      good.substr(0, good.size() / 2 + kImageKeySize / 2),  // cut inside the rules
      good.substr(0, kImageKeySize) + std::string(good.size() - kImageKeySize, '\xff'),
  };
  for (const std::string& bad : damaged) {
    ASSERT_TRUE(write_file_atomic(folder / kImageFileName, bad).ok());
    auto rebuilt = AdEngine::make(lists, folder);
    EXPECT_FALSE(rebuilt->loaded_from_cache()) << bad.size();
    EXPECT_TRUE(blocks(*rebuilt, "https://ads.test/a.js"));
    // Building is repeatable, so equal lists give the same file byte for byte.
    EXPECT_EQ(image(), good) << "the rebuilt image replaces the damaged one";
  }
}

TEST_F(EngineCache, ListsOfRandomBytesLeaveTheBuiltInRules) {
  std::string noise;
  // A xorshift generator with a fixed start gives the same noise in every run. The start must not
  // be zero, because the shifts and xors would then yield zero for ever.
  std::uint64_t x = 0x2545f4914f6cdd1dull;
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    noise += static_cast<char>(x & 0xff);
  }
  auto engine = AdEngine::make({noise, noise.substr(1000)}, folder);
  // Some noise lines may parse as rules, so the count has a lower bound and no exact value.
  EXPECT_GE(engine->engine().rule_count(), 42u);
  EXPECT_FALSE(blocks(*engine, "https://site.example/app.js"));
  std::string_view first = filter::builtin_ad_rules().front();  // "||domain^"
  // Drops the leading "||" and the final "^", three characters in all: from ||a.test^, nine long,
  // six are taken from position 2, giving a.test.
  std::string url = "https://cdn." + std::string(first.substr(2, first.size() - 3)) + "/x.js";
  EXPECT_TRUE(blocks(*engine, url.c_str())) << url;
  EXPECT_TRUE(AdEngine::make({noise, noise.substr(1000)}, folder)->loaded_from_cache());
}

TEST_F(EngineCache, UnwritableFolderStillBuilds) {
  auto engine = AdEngine::make(lists, folder / "missing" / "deeper");
  EXPECT_TRUE(blocks(*engine, "https://ads.test/a.js"));
  // The folder does not exist, so the engine works from memory and has no image to offer.
  EXPECT_TRUE(engine->image_file().empty());
}

}  // namespace
}  // namespace qovi
