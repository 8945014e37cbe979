#pragma once
// Window and web-view labels of browser windows and tabs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qovi {

std::string window_label(uint64_t win);          // qwin-{N}
std::string chrome_label(uint64_t win);          // chrome-{N}
std::string tab_label(int64_t win, int64_t id);  // content-{win}-{id}
std::string tab_label_prefix(int64_t win);       // content-{win}-

// A signed decimal integer after the prefix, the whole rest of the label; none otherwise
// (also when it does not fit 64 bits).
std::optional<int64_t> label_number(std::string_view label, std::string_view prefix);

bool is_browser_window_label(std::string_view label);  // at least five bytes, "qwin-" first

}  // namespace qovi
