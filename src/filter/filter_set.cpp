#include "filter/filter_set.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "filter/line_parser.h"
#include "filter/prefault.h"
#include "filter/side_by_side.h"

namespace qovi::filter {

namespace {

// Pieces smaller than this are not worth a thread.
constexpr std::size_t kMinPieceBytes = std::size_t{256} << 10;

// Cuts a list into about `count` pieces of whole lines.
std::vector<std::string_view> split_at_lines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> pieces;
  std::size_t target = text.size() / count + 1;
  while (!text.empty()) {
    std::size_t lf = pieces.size() + 1 == count || text.size() <= target ? std::string_view::npos
                                                                         : text.find('\n', target);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    pieces.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return pieces;
}

// The '\n' bytes of a text, sixteen at a time: the scalar count cost a millisecond on two
// megabytes of lists, before the threads start.
std::size_t count_newlines(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  std::size_t count = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  // Each match subtracts one from its byte lane; summed before a lane can wrap.
  while (end - p >= 16) {
    __m128i lanes = _mm_setzero_si128();
    for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf));
    }
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  return count + static_cast<std::size_t>(std::count(p, end, '\n'));
}

}  // namespace

FilterSet::FilterSet() = default;
FilterSet::FilterSet(FilterSet&&) noexcept = default;
FilterSet& FilterSet::operator=(FilterSet&&) noexcept = default;
FilterSet::~FilterSet() = default;

void FilterSet::add_to(std::string_view line, Piece& piece, FilterCounts& counts) {
  ParsedLine parsed = parse_line(line, piece.text);
  switch (parsed.kind) {
    case LineKind::network:
      ++counts.network;
      if (parsed.regex) {
        parsed.rule.compiled = static_cast<std::uint32_t>(piece.regexes.size());
        piece.regexes.push_back(std::move(parsed.regex));
      }
      piece.rules.push_back(std::move(parsed.rule));
      break;
    case LineKind::cosmetic:
      ++counts.cosmetic;
      break;
    case LineKind::rejected:
      ++counts.rejected;
      break;
  }
}

void FilterSet::reserve_for(std::string_view text, Piece& piece) {
  // One rule a line at most, and a pattern never longer than its line: reserving once spares
  // the moves of a growing array and the allocations of a growing pool.
  piece.rules.reserve(piece.rules.size() + count_newlines(text) + 1);
  piece.text.reserve(text.size());
}

void FilterSet::parse_into(std::string_view text, Piece& piece, FilterCounts& counts) {
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    add_to(line, piece, counts);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
}

FilterSet::Piece& FilterSet::last_piece() {
  if (pieces_.empty()) pieces_.emplace_back();
  return pieces_.back();
}

void FilterSet::add_line(std::string_view line) {
  add_to(line, last_piece(), counts_);
}

void FilterSet::add_lines(std::span<const std::string_view> lines) {
  Piece& piece = last_piece();
  for (std::string_view line : lines) add_to(line, piece, counts_);
}

void FilterSet::add_text(std::string_view text) {
  add_texts({&text, 1});
}

void FilterSet::add_texts(std::span<const std::string_view> texts) {
  std::size_t total = 0;
  for (std::string_view t : texts) total += t.size();
  std::size_t threads = part_count(total, kMinPieceBytes);
  if (threads <= 1) {
    for (std::string_view t : texts) {
      reserve_for(t, last_piece());
      parse_into(t, last_piece(), counts_);
    }
    return;
  }
  // Twice as many stretches as threads, so that none waits long for the slowest.
  std::vector<std::string_view> stretches;
  for (std::string_view t : texts) {
    std::size_t parts = std::max<std::size_t>(1, t.size() * threads * 2 / total);
    for (std::string_view s : split_at_lines(t, parts)) stretches.push_back(s);
  }
  // Each piece keeps its own rules: joining them would move every rule once more.
  std::size_t first = pieces_.size();
  pieces_.resize(first + stretches.size());
  // The large arrays are taken here: a worker's malloc arena would keep them resident once freed.
  for (std::size_t i = 0; i < stretches.size(); ++i) reserve_for(stretches[i], pieces_[first + i]);
  std::vector<FilterCounts> counts(stretches.size());
  std::atomic<std::size_t> next{0};
  side_by_side(threads, [&](std::size_t) {
    for (std::size_t i = next++; i < stretches.size(); i = next++) {
      Piece& piece = pieces_[first + i];
      prefault(piece.rules.data(), piece.rules.capacity() * sizeof(NetworkRule));
      parse_into(stretches[i], piece, counts[i]);
    }
  });
  for (const FilterCounts& c : counts) {
    counts_.network += c.network;
    counts_.cosmetic += c.cosmetic;
    counts_.rejected += c.rejected;
  }
}

std::vector<const NetworkRule*> FilterSet::rules() const {
  std::size_t total = 0;
  for (const Piece& p : pieces_) total += p.rules.size();
  std::vector<const NetworkRule*> out;
  out.reserve(total);
  for (const Piece& p : pieces_) {
    for (const NetworkRule& r : p.rules) out.push_back(&r);
  }
  return out;
}

std::shared_ptr<const re2::RE2> FilterSet::compiled(const NetworkRule& rule) const {
  std::less<const NetworkRule*> before;
  for (const Piece& p : pieces_) {
    const NetworkRule* begin = p.rules.data();
    if (before(&rule, begin) || !before(&rule, begin + p.rules.size())) continue;
    return rule.compiled < p.regexes.size() ? p.regexes[rule.compiled] : nullptr;
  }
  return nullptr;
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
