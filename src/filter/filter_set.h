#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "filter/network_rule.h"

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
  void add_line(std::string_view line);
  // Every line of a list body, split at LF with a trailing CR removed.
  void add_text(std::string_view text);
  void add_lines(std::span<const std::string_view> lines);

  const FilterCounts& counts() const { return counts_; }
  std::span<const NetworkRule> rules() const { return rules_; }

 private:
  std::vector<NetworkRule> rules_;
  FilterCounts counts_;
};

// The 42 "||domain^" rules for pop-under, push-notification and redirect networks that stand
// before the lists.
std::span<const std::string_view> builtin_ad_rules();

}  // namespace qovi::filter
