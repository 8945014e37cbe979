#include "attention/threshold_ledger.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "attention/local_time.h"

namespace qovi {
namespace {

using ledger_texts::kMaxMinutes;
using ledger_texts::kWindows;
using ledger_texts::UsageName;

constexpr int64_t kLookBackMs = 3'024'000'000;  // 35 days
constexpr int64_t kStepWeightMs = 60'000'000;   // five minutes are N x this, N = 5, 10, ...

void append_seconds(std::string& out, int64_t t_ms) {
  std::array<char, 64> buf{};
  const double seconds = static_cast<double>(t_ms) / 1000.0;
  auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), seconds, std::chars_format::fixed);
  if (ec != std::errc()) {
    out += '0';
  } else {
    out.append(buf.data(), end);
  }
}

int64_t ceil_div(int64_t a, int64_t b) {
  return a / b + (a % b > 0 ? 1 : 0);
}

// The sessions sorted by start, and the longest one's length: a day's sessions are then found
// from the first that may still reach into it.
struct SessionIndex {
  std::vector<UsageSession> by_start;
  int64_t longest = 0;

  explicit SessionIndex(const std::vector<UsageSession>& sessions) : by_start(sessions) {
    std::sort(by_start.begin(), by_start.end(),
              [](const UsageSession& a, const UsageSession& b) { return a.start_ms < b.start_ms; });
    for (const UsageSession& s : by_start) {
      // Measure files may hold any instants: the length saturates rather than overflow.
      if (s.end_ms <= s.start_ms) continue;
      const uint64_t length = static_cast<uint64_t>(s.end_ms) - static_cast<uint64_t>(s.start_ms);
      longest =
          std::max<int64_t>(longest, static_cast<int64_t>(std::min<uint64_t>(length, INT64_MAX)));
    }
  }
};

// The day's sessions cut to [day, next], merged, and begun no earlier than v.
std::vector<UsageSession> day_sessions(const SessionIndex& index, int64_t day, int64_t next,
                                       int64_t v) {
  const int64_t reach = day < std::numeric_limits<int64_t>::min() + index.longest
                            ? std::numeric_limits<int64_t>::min()
                            : day - index.longest;
  auto it = std::lower_bound(index.by_start.begin(), index.by_start.end(), reach,
                             [](const UsageSession& s, int64_t t) { return s.start_ms < t; });
  std::vector<UsageSession> cut;
  for (; it != index.by_start.end() && it->start_ms < next; ++it) {
    UsageSession c{std::max(it->start_ms, day), std::min(it->end_ms, next), it->weight};
    if (c.start_ms < c.end_ms) cut.push_back(c);
  }
  std::vector<UsageSession> out;
  const std::vector<UsageSession> merged = merge_sessions(std::move(cut));
  for (UsageSession s : merged) {
    s.start_ms = std::max(s.start_ms, v);
    if (s.start_ms < s.end_ms) out.push_back(s);
  }
  return out;
}

void window_events(uint8_t id, int64_t f, int64_t g, int64_t v, int64_t now,
                   const std::vector<UsageSession>& sessions, std::vector<LedgerEvent>& out) {
  const int64_t k = std::max(f, v);
  out.push_back({LedgerKind::IntervalStart, id, 0, k});
  const int64_t fallback = std::max(k, g - 1000);
  const int64_t m_end = std::min(now, g);
  int64_t n = 5;
  int64_t o = 0;
  for (const UsageSession& s : sessions) {
    int64_t start = std::max(s.start_ms, k);
    const int64_t end = std::min(s.end_ms, m_end);
    const int64_t weight = s.weight == 0 ? 1 : s.weight;
    while (start < end && n <= kMaxMinutes) {
      const int64_t m = start + ceil_div(n * kStepWeightMs - o, weight);
      if (m > end) {
        o += (end - start) * weight;
        break;
      }
      out.push_back({LedgerKind::Threshold, id, static_cast<uint16_t>(n), m < g ? m : fallback});
      o = n * kStepWeightMs;
      n += 5;
      start = m;
    }
  }
  if (now >= g) out.push_back({LedgerKind::IntervalEnd, id, 0, g});
}

}  // namespace

std::vector<LedgerEvent> build_threshold_ledger(int64_t since,
                                                const std::vector<UsageSession>& sessions,
                                                int64_t now) {
  std::vector<LedgerEvent> out;
  const SessionIndex index(sessions);
  LocalTimes times;
  int64_t day = local_day_start(std::max(since, now - kLookBackMs));
  LocalDate date = local_date_of(day);
  while (day <= now) {
    // Window bounds at 0, 6, 12, 18 and 24 h; the last is the next midnight.
    std::array<int64_t, 5> bounds{};
    for (size_t i = 0; i < bounds.size(); ++i) {
      bounds[i] = times.time_ms(date, static_cast<unsigned>(i * 6));
    }
    const int64_t next = bounds[4];
    const int64_t v = std::max(day, since);
    const std::vector<UsageSession> own = day_sessions(index, day, next, v);
    for (size_t i = 0; i < kWindows.size(); ++i) {
      const int64_t f = bounds[i];
      const int64_t g = bounds[i + 1];
      if (now < f || v >= g) continue;
      window_events(static_cast<uint8_t>(i), f, g, v, now, own, out);
    }
    // A day that cannot advance (a failed conversion) would loop for ever.
    if (next <= day) break;
    day = next;
    // The next midnight, or the hour after it when the clocks skip it, shows the next date; 0
    // is also what a failed conversion gives, whose date is read back.
    date = next != 0 ? next_date(date) : local_date_of(next);
  }
  auto earlier = [](const LedgerEvent& a, const LedgerEvent& b) { return a.t_ms < b.t_ms; };
  // Windows follow each other, so the events come out in order unless the clocks went back.
  if (!std::is_sorted(out.begin(), out.end(), earlier)) {
    std::stable_sort(out.begin(), out.end(), earlier);
  }
  return out;
}

std::optional<std::string> LedgerEvent::event() const {
  if (kind != LedgerKind::Threshold) return std::nullopt;
  return std::string(UsageName(minutes).text());
}

std::string seconds_text(int64_t t_ms) {
  std::string out;
  append_seconds(out, t_ms);
  return out;
}

std::string ledger_ndjson(const std::vector<LedgerEvent>& events) {
  std::string out;
  out.reserve(events.size() * 80);
  for (const LedgerEvent& e : events) {
    out += "{\"t\":";
    append_seconds(out, e.t_ms);
    out += ",\"kind\":\"";
    out += e.kind_name();
    out += "\",\"activity\":\"";
    out += e.activity();
    out += "\",\"event\":";
    if (e.kind == LedgerKind::Threshold) {
      out += '"';
      out += UsageName(e.minutes).text();
      out += '"';
    } else {
      out += "null";
    }
    out += "}\n";
  }
  return out;
}

}  // namespace qovi
