#pragma once
// The threshold ledger: per local day four six-hour windows, with an event at every five weighted
// minutes of use inside each.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attention/attn_state.h"
#include "attention/ledger_texts.h"

namespace qovi {

enum class LedgerKind : uint8_t { IntervalStart, Threshold, IntervalEnd };

// Kept small, as a heavy user's ledger holds thousands; the texts are fixed per field.
struct LedgerEvent {
  LedgerKind kind = LedgerKind::IntervalStart;
  uint8_t window = 0;    // the day window, 0 to 3
  uint16_t minutes = 0;  // the threshold's weighted minutes (5, 10, ..., 360); 0 otherwise
  int64_t t_ms = 0;

  // "intervalStart", "threshold", "intervalEnd"
  std::string_view kind_name() const {
    const auto k = static_cast<size_t>(kind);
    return k < ledger_texts::kKinds.size() ? ledger_texts::kKinds[k] : std::string_view();
  }
  // "qovi.day.w0" .. "qovi.day.w3"
  std::string_view activity() const { return ledger_texts::kWindows[window & 3]; }
  std::optional<std::string> event() const;  // "usage-{minutes}" on thresholds
  // The same text from the fixed table, for the 5 to 360 minutes by fives that the ledger
  // builds; none for other minutes.
  std::optional<std::string_view> fixed_event() const {
    using namespace ledger_texts;
    if (kind != LedgerKind::Threshold || minutes % kStepMinutes != 0 || minutes > kMaxMinutes) {
      return std::nullopt;
    }
    return kUsageNames[minutes / kStepMinutes].text();
  }
  friend bool operator==(const LedgerEvent&, const LedgerEvent&) = default;
};

std::vector<LedgerEvent> build_threshold_ledger(int64_t since,
                                                const std::vector<UsageSession>& sessions,
                                                int64_t now);
// One line per event: {"t":T,"kind":K,"activity":A,"event":E} in that key order.
std::string ledger_ndjson(const std::vector<LedgerEvent>& events);
// t_ms / 1000 in its shortest decimal form, without exponent or a trailing ".0".
std::string seconds_text(int64_t t_ms);

}  // namespace qovi
