// The web-platform-tests URL data, each file run as one table.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "url/legacy_encoding.h"
#include "url/serialized_host.h"
#include "url/url.h"

namespace {

using nlohmann::json;
using qovi::url::Url;

std::optional<json> load_fixture(const std::string& name) {
  // The folder comes from a macro set by the build.
  std::filesystem::path path = std::filesystem::path(QOVI_FIXTURES_DIR) / "wpt-url" / name;
  std::ifstream file(path);
  if (!file) {
    // ADD_FAILURE marks the running test as failed without ending it. Callers therefore simply
    // return on nullopt, and a missing file never looks like a pass.
    ADD_FAILURE() << "fixture missing: " << path
                  << " (the shared fixture folder must sit at ../shared/fixtures)";
    return std::nullopt;
  }
  try {
    // Parsing throws on malformed JSON; the catch turns that into a failure that names the file.
    return json::parse(file);
  } catch (const json::exception& e) {
    ADD_FAILURE() << path << ": " << e.what();
    return std::nullopt;
  }
}

std::map<std::string, std::string> components(const Url& url) {
  // The keys are the field names used in the test data, so differences() can look up each expected
  // value by the same name.
  return {
      {"href", url.href()},
      {"origin", url.origin().serialize()},
      {"protocol", url.protocol()},
      {"username", std::string(url.username())},
      {"password", std::string(url.password())},
      {"host", url.host()},
      {"hostname", std::string(url.hostname())},
      {"port", url.port()},
      {"pathname", std::string(url.pathname())},
      {"search", url.search()},
      {"hash", url.hash()},
  };
}

// Compares the expected fields present in `expected`; returns the differences, "" if none.
std::string differences(const Url& url, const json& expected) {
  std::string out;
  for (const auto& [field, actual] : components(url)) {
    if (!expected.contains(field)) continue;
    auto want = expected[field].get<std::string>();
    // Every mismatch is appended, so one message shows all wrong fields, for example: port: got
    // "80" want "";
    if (want != actual) out += " " + field + ": got \"" + actual + "\" want \"" + want + "\";";
  }
  return out;
}

// Cases this parser deliberately does not follow, keyed "input | base", with the reason.
const std::map<std::string, std::string> kUrlDeviations = {};

TEST(UrlWpt, UrlTestData) {
  auto data = load_fixture("urltestdata.json");
  if (!data) return;
  std::set<std::string> failed;
  int cases = 0;
  for (const json& test : *data) {
    // Entries that are plain strings are remarks between the cases and are not counted.
    if (!test.is_object()) continue;
    ++cases;
    std::string input = test["input"].get<std::string>();
    // The key has the form used in kUrlDeviations, with the word null for a case without a base.
    std::string key =
        input + " | " + (test["base"].is_null() ? "null" : test["base"].get<std::string>());
    std::optional<Url> base;
    // An absent base and one that fails to parse both leave the optional empty. The flag tells
    // them apart; without it an absolute input with a broken base would be parsed alone and
    // wrongly succeed.
    bool base_failed = false;
    if (!test["base"].is_null()) {
      base = qovi::url::parse(test["base"].get<std::string>());
      base_failed = !base;
    }
    auto url = base_failed ? std::nullopt : qovi::url::parse(input, base ? &*base : nullptr);
    std::string problem;
    // Cases that should parse carry no failure field, so its default is false.
    if (test.value("failure", false)) {
      if (url) problem = " parsed as " + url->href() + " but must fail";
    } else if (!url) {
      problem = " failed but must parse";
    } else {
      problem = differences(*url, test);
    }
    if (problem.empty()) continue;
    // Listed deviations are recorded as well, because the loop after this one needs to know which
    // of them still fail. The list thus has to match in both directions: an unlisted failure and a
    // listed success both fail the test.
    failed.insert(key);
    if (!kUrlDeviations.count(key)) ADD_FAILURE() << "\"" << key << "\":" << problem;
  }
  for (const auto& [key, reason] : kUrlDeviations) {
    EXPECT_TRUE(failed.count(key)) << "listed deviation now passes: " << key;
  }
  // A truncated or emptied data file would otherwise pass with hardly a case run.
  EXPECT_GT(cases, 800);
}

// The host through the parser and through both setters; "" when all agree with output.
std::string host_problem(const std::string& input, const json& output) {
  // A null output means the host must be refused. The marker cannot be mistaken for a real host,
  // since < is forbidden in one.
  std::string want = output.is_null() ? "<failure>" : output.get<std::string>();
  auto url = qovi::url::parse("https://" + input + "/x");
  std::string got = url ? std::string(url->hostname()) : "<failure>";
  if (got != want) return "parse gave " + got + ", want " + want;
  for (bool whole_host : {true, false}) {
    // Each setter gets its own new URL, so the first result cannot hide a failure of the second.
    auto target = qovi::url::parse("https://x/x");
    if (!target) return "no target URL";
    whole_host ? target->set_host(input) : target->set_hostname(input);
    std::string set = std::string(target->hostname());
    // A refused value leaves the old host in place, so where failure is expected the host must
    // still be "x".
    if (set != (output.is_null() ? "x" : want)) {
      return std::string(whole_host ? "host" : "hostname") + " setter gave " + set;
    }
  }
  return "";
}

// ICU 72, the one Debian ships, carries the UTS #46 data of Unicode 15.0. Unicode 15.1 maps
// U+1E9E to U+00DF instead of "ss", ignores more default-ignorable code points and allows
// characters that the IDNA2008-derived data used to refuse. These inputs need 15.1.
const std::map<std::string, std::string> kToAsciiDeviations = {
    {"look\\u180Eout.net", "U+180E is ignored from Unicode 15.1"},
    {"look\\u206Bout.net", "U+206B is ignored from Unicode 15.1"},
    {"\\u04C0.com", "U+04C0 is mapped from Unicode 15.1"},
    {"\\u2F868.com", "U+2F868 maps to U+36FC, valid from Unicode 15.1"},
    {"\\u2183.com", "U+2183 is valid from Unicode 15.1"},
    {"\\u1E9E.com", "U+1E9E maps to U+00DF from Unicode 15.1"},
    {"\\u1E9E.foo.com", "U+1E9E maps to U+00DF from Unicode 15.1"},
};

// Non-ASCII code points as \uXXXX so that keys stay readable in source and messages.
std::string escaped(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    // ASCII bytes stand for themselves and are copied as they are.
    if (lead < 0x80) {
      out += utf8[i++];
      continue;
    }
    // The lead byte tells how many continuation bytes follow: one below E0, two below F0,
    // otherwise three.
    std::size_t n = lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
    // The mask drops the length bits of the lead. For E1 BA 9E, n is 2 and the mask 0F, which
    // leaves 1; adding six bits from each of the next two bytes gives 7A and then 1E9E.
    unsigned cp = lead & (0x3fu >> n);
    // The second condition keeps a sequence cut off at the end of the string from being read past
    // it.
    for (std::size_t k = 1; k <= n && i + k < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3fu);
    }
    i += n + 1;
    char hex[16];
    // Four digits are the minimum, not the limit: U+2F868 is written with five, as in the
    // deviation keys.
    std::snprintf(hex, sizeof hex, "\\u%04X", cp);
    out += hex;
  }
  return out;
}

TEST(UrlWpt, ToAscii) {
  auto data = load_fixture("toascii.json");
  if (!data) return;
  int cases = 0;
  std::set<std::string> failed;
  for (const json& test : *data) {
    if (!test.is_object()) continue;
    ++cases;
    std::string input = test["input"].get<std::string>();
    std::string problem = host_problem(input, test["output"]);
    if (problem.empty()) continue;
    // Deviations are keyed by the escaped form, so the lookup must use it too and not the raw
    // input.
    std::string key = escaped(input);
    failed.insert(key);
    if (!kToAsciiDeviations.count(key)) ADD_FAILURE() << "\"" << key << "\": " << problem;
  }
  // Once the ICU in use carries Unicode 15.1 data, these inputs start to pass and the test fails
  // until their entries are removed.
  for (const auto& [key, reason] : kToAsciiDeviations) {
    EXPECT_TRUE(failed.count(key)) << "listed deviation now passes: " << key;
  }
  EXPECT_GT(cases, 80);
}

TEST(UrlWpt, HostSetters) {
  auto data = load_fixture("setters_tests.json");
  if (!data) return;
  int cases = 0;
  // The data is an object with one list per setter name. A missing name would give an empty loop
  // and no error, which leaves only the count at the end to notice it.
  for (const char* setter : {"host", "hostname"}) {
    for (const json& test : (*data)[setter]) {
      ++cases;
      auto url = qovi::url::parse(test["href"].get<std::string>());
      // This ends the whole test, not just the case, because the setters below need a URL to work
      // on.
      ASSERT_TRUE(url) << test["href"];
      std::string value = test["new_value"].get<std::string>();
      if (std::string(setter) == "host") {
        // The setter's own result is ignored. A refused value shows in the expected fields, which
        // then describe the unchanged URL.
        url->set_host(value);
      } else {
        url->set_hostname(value);
      }
      std::string problem = differences(*url, test["expected"]);
      EXPECT_EQ(problem, "") << setter << " = \"" << value << "\" on " << test["href"]
                             << (test.contains("comment")
                                     ? " (" + test["comment"].get<std::string>() + ")"
                                     : "");
    }
  }
  EXPECT_GT(cases, 100);
}

TEST(UrlWpt, PercentEncoding) {
  auto data = load_fixture("percent-encoding.json");
  if (!data) return;
  int cases = 0;
  for (const json& test : *data) {
    if (!test.is_object()) continue;
    std::string input = test["input"].get<std::string>();
    // Each input lists its outputs by encoding name, so one entry yields several cases.
    for (const auto& [encoding, output] : test["output"].items()) {
      ++cases;
      auto encoded = qovi::url::percent_encode_after_encoding(encoding, input,
                                                              qovi::url::EncodeSet::special_query);
      // An encoding the library does not know gives no value; the placeholder then differs from
      // the expected output and explains the failure.
      EXPECT_EQ(encoded.value_or("<unknown encoding>"), output.get<std::string>())
          << encoding << ": " << input;
    }
  }
  EXPECT_GT(cases, 10);
}

// The cheap host of an href must be the host the full parser gives.
TEST(UrlWpt, SerializedHostAgreesWithTheParser) {
  auto data = load_fixture("urltestdata.json");
  if (!data) return;
  for (const json& test : *data) {
    // Only inputs that parse have an href to compare. Those that wrongly fail are skipped further
    // down, as UrlTestData already reports them.
    if (!test.is_object() || test.value("failure", false)) continue;
    std::optional<Url> base;
    // A base that fails counts as none here. Any URL that results will do, since it is compared
    // only with its own href.
    if (!test["base"].is_null()) base = qovi::url::parse(test["base"].get<std::string>());
    auto url = qovi::url::parse(test["input"].get<std::string>(), base ? &*base : nullptr);
    if (!url) continue;
    // The cheap lookup is given the serialized form and not the raw input, because it relies on
    // the parser having normalised the text.
    std::string href = url->href();
    EXPECT_EQ(qovi::url::serialized_host(href), url->hostname()) << href;
  }
}

}  // namespace
