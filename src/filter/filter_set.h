#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "filter/network_rule.h"
#include "filter/text_pool.h"

namespace re2 {
class RE2;
}

namespace qovi::filter {

struct FilterCounts {
  std::size_t network = 0;  // parsed network rules, inert ones included
  std::size_t cosmetic = 0;
  std::size_t rejected = 0;
};

// The rules gathered from list lines, in order, before the build. Cosmetic rules are only
// counted: the engine never queries them, so keeping their text would cost memory for nothing.
class FilterSet {
 public:
  FilterSet();
  FilterSet(FilterSet&&) noexcept;
  FilterSet& operator=(FilterSet&&) noexcept;
  ~FilterSet();

  void add_line(std::string_view line);
  // Every line of a list body, split at LF with a trailing CR removed. A long list is parsed
  // in pieces on a few threads, all joined before this returns; the rules keep the list order.
  void add_text(std::string_view text);
  // The same for several lists in turn, parsed in one go: the threads share out all of them.
  void add_texts(std::span<const std::string_view> texts);
  void add_lines(std::span<const std::string_view> lines);

  const FilterCounts& counts() const { return counts_; }
  // Every rule, in list order.
  std::vector<const NetworkRule*> rules() const;
  // The expression the parser compiled for a regex rule of this set, shared with the engine so
  // that the build does not compile it again; null for any other rule.
  std::shared_ptr<const re2::RE2> compiled(const NetworkRule& rule) const;

 private:
  // The rules of one stretch of lines; a long list is parsed in several, side by side.
  struct Piece {
    std::vector<NetworkRule> rules;
    std::vector<std::shared_ptr<const re2::RE2>> regexes;  // NetworkRule::compiled indexes here
    TextPool text;                                         // the rules' patterns
  };
  static void reserve_for(std::string_view text, Piece& piece);
  static void parse_into(std::string_view text, Piece& piece, FilterCounts& counts);
  static void add_to(std::string_view line, Piece& piece, FilterCounts& counts);
  Piece& last_piece();

  std::vector<Piece> pieces_;
  FilterCounts counts_;
};

// The 42 "||domain^" rules for pop-under, push-notification and redirect networks that stand
// before the lists.
std::span<const std::string_view> builtin_ad_rules();

}  // namespace qovi::filter
