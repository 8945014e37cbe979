// The real lists: they load with every class of rule, and the image another process maps gives
// the same decisions as the engine that wrote it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "filter/engine.h"
#include "filter/image_format.h"

namespace qovi::filter {
namespace {

std::filesystem::path list_path(const char* name) {
  return std::filesystem::path(QOVI_FIXTURES_DIR) / "filterlists" / name;
}

std::string read_list(const char* name) {
  std::ifstream in(list_path(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class FixtureLists : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"easylist.txt", "easyprivacy.txt"}) {
      if (!std::filesystem::exists(list_path(name))) {
        GTEST_FAIL() << "fixture missing: " << list_path(name)
                     << " (the shared fixtures folder, QOVI_FIXTURES_DIR)";
      }
      texts_.push_back(read_list(name));
    }
    set_.add_lines(builtin_ad_rules());
    for (const auto& t : texts_) set_.add_text(t);
  }

  // Addresses made from rule lines of the lists, with near misses, for several pages and types.
  std::vector<std::string> sample_urls() const {
    std::vector<std::string> urls;
    for (const auto& text : texts_) {
      std::istringstream lines(text);
      std::string line;
      for (int n = 0; std::getline(lines, line); ++n) {
        if (n % 7 != 0 || !line.starts_with("||")) continue;
        std::string body = line.substr(2, line.find('$') - 2);
        for (char& c : body) {
          if (c == '^') c = '/';
          if (c == '*') c = 'x';
        }
        urls.push_back("https://" + body);
        urls.push_back("https://not" + body + "?q=1");
      }
    }
    return urls;
  }

  std::vector<std::string> texts_;
  FilterSet set_;
};

TEST_F(FixtureLists, LoadEveryClassOfRule) {
  const FilterCounts& c = set_.counts();
  std::cout << "network " << c.network << ", cosmetic " << c.cosmetic << ", rejected " << c.rejected
            << "\n";
  // The lists hold about 107,000 network rules (1,500 of them exceptions) and 24,000 cosmetic ones;
  // the rejected lines are the comments plus a few dozen rules with options this engine leaves
  // alone.
  EXPECT_GE(c.network, 100000u);
  EXPECT_GE(c.cosmetic, 22000u);
  EXPECT_LE(c.rejected, 1500u);
  std::size_t with_domains = 0, third_party = 0, exceptions = 0, regexes = 0;
  for (const NetworkRule* r : set_.rules()) {
    with_domains += !r->include_domains.empty() || !r->exclude_domains.empty();
    third_party += r->party != Party::any;
    exceptions += r->exception;
    regexes += r->regex;
  }
  EXPECT_GE(with_domains, 1000u);
  EXPECT_GE(third_party, 6000u);
  EXPECT_GE(exceptions, 1400u);
  EXPECT_GE(regexes, 20u);
}

TEST_F(FixtureLists, ImageDecidesLikeTheBuiltEngine) {
  Engine built = Engine::build(set_);
  std::vector<std::byte> copy(built.image().begin(), built.image().end());
  EngineLoad loaded = Engine::load(copy);
  ASSERT_TRUE(loaded.engine) << loaded.error;
  const char* pages[] = {"", "https://www.lemonde.fr/", "https://www.example.com/"};
  const RequestType types[] = {RequestType::script, RequestType::image, RequestType::xmlhttprequest,
                               RequestType::other};
  std::size_t blocked = 0, checked = 0;
  for (const auto& url : sample_urls()) {
    Request r{url, pages[checked % 3], types[checked % 4]};
    bool decision = built.check(r);
    ASSERT_EQ(loaded.engine->check(r), decision) << url;
    blocked += decision;
    ++checked;
  }
  EXPECT_GT(blocked, checked / 5);
  EXPECT_LT(blocked, checked);
}

// A long list is parsed in pieces on several threads; the set must be the one a reading line by
// line gives: same rules in the same order (the image bytes), same counts, and each regex rule
// deciding with its own expression.
TEST(FilterSetPieces, LongListGivesTheRulesOfOneReading) {
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; text.size() < 1'500'000; ++i) {
    std::string n = std::to_string(i);
    const std::string kinds[] = {
        "||ads" + n + ".com^",
        "/banner" + n + "/*$image,domain=site" + n + ".org|~shop.site" + n + ".org\r",
        "@@||ads" + n + ".com/ok$script",
        "! comment " + n,
        "site" + n + ".org##.ad",
        "/^https:\\/\\/r" + n + "\\.example\\//",
        "||bad" + n + ".com^$unknown-option",
        "",
    };
    const std::string& line = kinds[i % 8];
    text += line + "\n";
    lines.push_back(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
  }
  text += "||last.com^";  // no LF at the end
  lines.push_back("||last.com^");

  FilterSet pieces;
  pieces.add_text(text);
  FilterSet one;
  for (const std::string& line : lines) one.add_line(line);
  EXPECT_EQ(pieces.counts().network, one.counts().network);
  EXPECT_EQ(pieces.counts().cosmetic, one.counts().cosmetic);
  EXPECT_EQ(pieces.counts().rejected, one.counts().rejected);
  Engine a = Engine::build(pieces);
  Engine b = Engine::build(one);
  ASSERT_TRUE(std::ranges::equal(a.image(), b.image()));
  for (int i = 5; i < 60'000; i += 4000) {
    std::string n = std::to_string(i);
    for (const std::string& url :
         {"https://r" + n + ".example/x", "https://r" + n + "0.example/"}) {
      Request r{url, "", RequestType::script};
      EXPECT_EQ(a.check(r), b.check(r)) << url;
    }
    EXPECT_TRUE(a.check({"https://r" + n + ".example/x", "", RequestType::script})) << n;
  }
}

TEST(FilterImage, RefusesBrokenImages) {
  FilterSet set;
  set.add_lines(builtin_ad_rules());
  set.add_line("/ads/*/banner^$script,domain=example.com|~shop.example.com");
  set.add_line("/^https?:\\/\\/[a-z]{8}\\.xyz\\//");
  set.add_line("@@||good.org^$document");
  Engine built = Engine::build(set);
  std::vector<std::byte> bytes(built.image().begin(), built.image().end());

  EXPECT_FALSE(Engine::load({}).engine);
  EXPECT_FALSE(Engine::load(std::span(bytes).first(bytes.size() - 1)).engine);
  std::vector<std::byte> wrong_magic = bytes;
  wrong_magic[0] = std::byte{'X'};
  EXPECT_FALSE(Engine::load(wrong_magic).engine);

  // A rule kept in a host slot may carry only the flags of a plain host rule.
  auto header = image::read_at<image::Header>(bytes, 0);
  bool forged_one = false;
  for (std::uint32_t i = 0; i < header.hosts.slots.count && !forged_one; ++i) {
    std::size_t at = header.hosts.slots.offset + i * sizeof(image::Slot);
    auto slot = image::read_at<image::Slot>(bytes, at);
    if (!slot.solo()) continue;
    slot.ends[1] |= image::kRegex;
    std::vector<std::byte> forged = bytes;
    std::memcpy(forged.data() + at, &slot, sizeof slot);
    EXPECT_EQ(Engine::load(forged).error, "table entry with unknown flags");
    forged_one = true;
  }
  EXPECT_TRUE(forged_one);

  // A lookup reads groups of tags up to an empty slot: the table must end with empty ones.
  ASSERT_GT(header.tokens.tags.count, 0u);
  std::vector<std::byte> endless = bytes;
  endless[header.tokens.tags.offset + header.tokens.tags.count - 1] = std::byte{1};
  EXPECT_EQ(Engine::load(endless).error, "table without an end");
  // Token lookups read slots up to an empty one: the last slot taken with its tag empty would
  // let them run past the table.
  std::vector<std::byte> untagged = bytes;
  std::size_t last =
      header.tokens.slots.offset + (header.tokens.slots.count - 1) * sizeof(image::Slot);
  untagged[last + offsetof(image::Slot, begin)] = std::byte{1};
  EXPECT_EQ(Engine::load(untagged).error, "table entry without its tag");

  // Any single damaged byte is either refused or still answers without reading out of bounds.
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    std::vector<std::byte> damaged = bytes;
    damaged[random() % damaged.size()] = static_cast<std::byte>(random());
    EngineLoad loaded = Engine::load(damaged);
    if (loaded.engine) {
      loaded.engine->check(
          {"https://popads.net/ads/1/banner", "https://example.com/", RequestType::script});
    }
  }
}

}  // namespace
}  // namespace qovi::filter
