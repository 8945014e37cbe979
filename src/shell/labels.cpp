/*
 * Builds the labels of windows and web views from their numbers, and reads a number back out of a
 * label. The builders and the prefixes given to the reader must agree, or lookups by label fail.
 */
#include "shell/labels.h"

#include <charconv>

namespace qovi {

std::string window_label(uint64_t win) {
  return "qwin-" + std::to_string(win);
}
std::string chrome_label(uint64_t win) {
  return "chrome-" + std::to_string(win);
}
std::string tab_label(int64_t win, int64_t id) {
  return tab_label_prefix(win) + std::to_string(id);
}
std::string tab_label_prefix(int64_t win) {
  return "content-" + std::to_string(win) + "-";
}

std::optional<int64_t> label_number(std::string_view label, std::string_view prefix) {
  if (!label.starts_with(prefix)) return std::nullopt;
  std::string_view digits = label.substr(prefix.size());
  // from_chars takes a minus sign but no plus, so a plus is skipped here: "+7" gives 7.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Refuses trailing text: "content-3-5" after "content-" stops at the second dash and gives none.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

bool is_browser_window_label(std::string_view label) {
  return label.size() >= 5 && label.starts_with("qwin-");
}

}  // namespace qovi
