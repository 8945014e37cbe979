#include "filter/filter_set.h"

#include <algorithm>
#include <array>

#include "filter/line_parser.h"

namespace qovi::filter {

void FilterSet::add_line(std::string_view line) {
  ParsedLine parsed = parse_line(line);
  switch (parsed.kind) {
    case LineKind::network:
      ++counts_.network;
      rules_.push_back(std::move(parsed.rule));
      break;
    case LineKind::cosmetic:
      ++counts_.cosmetic;
      break;
    case LineKind::rejected:
      ++counts_.rejected;
      break;
  }
}

void FilterSet::add_text(std::string_view text) {
  // One rule a line at most: reserving once spares the moves of a growing array.
  rules_.reserve(rules_.size() +
                 static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    add_line(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
}

void FilterSet::add_lines(std::span<const std::string_view> lines) {
  for (std::string_view line : lines) add_line(line);
}

std::span<const std::string_view> builtin_ad_rules() {
  static constexpr std::array<std::string_view, 42> kRules = {
      "||popads.net^",     "||popcash.net^",       "||propellerads.com^",    "||onclickads.net^",
      "||adcash.com^",     "||exoclick.com^",      "||exosrv.com^",          "||juicyads.com^",
      "||hilltopads.net^", "||clickadu.com^",      "||adsterra.com^",        "||richads.com^",
      "||ad-maven.com^",   "||popmyads.com^",      "||adspyglass.com^",      "||clickaine.com^",
      "||zeropark.com^",   "||trafficstars.com^",  "||plugrush.com^",        "||trafficjunky.net^",
      "||propu.sh^",       "||monetag.com^",       "||galaksion.com^",       "||clickadilla.com^",
      "||yllix.com^",      "||adnium.com^",        "||trafficforce.com^",    "||pushnami.com^",
      "||adxpansion.com^", "||admeridianads.com^", "||ero-advertising.com^", "||adskeeper.com^",
      "||mgid.com^",       "||revcontent.com^",    "||adoperator.com^",      "||ad4game.com^",
      "||tsyndicate.com^", "||realsrv.com^",       "||a-ads.com^",           "||aboveredirect.top^",
      "||acedirect.net^",  "||1redirb.com^",
  };
  return kRules;
}

}  // namespace qovi::filter
