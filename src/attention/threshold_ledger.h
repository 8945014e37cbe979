#pragma once
// The threshold ledger: per local day four six-hour windows, with an event at every five weighted
// minutes of use inside each.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attention/attn_state.h"

namespace qovi {

struct LedgerEvent {
  std::optional<std::string> event;  // "usage-{minutes}" on thresholds
  std::string kind;                  // "intervalStart", "threshold", "intervalEnd"
  std::string activity;              // "qovi.day.w0" .. "qovi.day.w3"
  int64_t t_ms = 0;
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
