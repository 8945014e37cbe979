#pragma once
// The threshold ledger's fixed texts, made at compile time: a ledger holds thousands of events,
// and their texts are read in place rather than built.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qovi::ledger_texts {

inline constexpr std::array<std::string_view, 3> kKinds = {"intervalStart", "threshold",
                                                           "intervalEnd"};
// Six hours each: 0-6, 6-12, 12-18 and 18-24 local.
inline constexpr std::array<std::string_view, 4> kWindows = {"qovi.day.w0", "qovi.day.w1",
                                                             "qovi.day.w2", "qovi.day.w3"};
inline constexpr uint16_t kStepMinutes = 5;
inline constexpr uint16_t kMaxMinutes = 360;

// "usage-" and the minutes.
struct UsageName {
  std::array<char, 16> buf{'u', 's', 'a', 'g', 'e', '-'};
  size_t size = 6;

  constexpr UsageName() = default;
  constexpr explicit UsageName(uint16_t minutes) {
    std::array<char, 5> digits{};
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + minutes % 10);
      minutes = static_cast<uint16_t>(minutes / 10);
    } while (minutes > 0);
    while (n > 0) buf[size++] = digits[--n];
  }
  constexpr std::string_view text() const { return {buf.data(), size}; }
};

inline constexpr size_t kNameCount = kMaxMinutes / kStepMinutes + 1;
using UsageNames = std::array<UsageName, kNameCount>;

constexpr UsageNames make_usage_names() {
  UsageNames names{};
  for (size_t i = 0; i < names.size(); ++i) {
    names[i] = UsageName(static_cast<uint16_t>(i * kStepMinutes));
  }
  return names;
}

// Every name the ledger builds: 0, 5, ..., 360 minutes.
inline constexpr UsageNames kUsageNames = make_usage_names();

}  // namespace qovi::ledger_texts
