#include "attention/threshold_ledger.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "attention/local_time.h"

namespace qovi {
namespace {

struct DayWindow {
  const char* id;
  unsigned from;
  unsigned to;
};

constexpr std::array<DayWindow, 4> kWindows = {{
    {"qovi.day.w0", 0, 6},
    {"qovi.day.w1", 6, 12},
    {"qovi.day.w2", 12, 18},
    {"qovi.day.w3", 18, 24},
}};

constexpr int64_t kLookBackMs = 3'024'000'000;  // 35 days
constexpr int64_t kStepWeightMs = 60'000'000;   // five minutes are N x this, N = 5, 10, ...
constexpr int64_t kMaxMinutes = 360;

int64_t ceil_div(int64_t a, int64_t b) {
  return a / b + (a % b > 0 ? 1 : 0);
}

// The day's sessions cut to [day, next], merged, and begun no earlier than v.
std::vector<UsageSession> day_sessions(const std::vector<UsageSession>& sessions, int64_t day,
                                       int64_t next, int64_t v) {
  std::vector<UsageSession> cut;
  for (const UsageSession& s : sessions) {
    UsageSession c{std::max(s.start_ms, day), std::min(s.end_ms, next), s.weight};
    if (c.start_ms < c.end_ms) cut.push_back(c);
  }
  std::vector<UsageSession> out;
  for (UsageSession s : merge_sessions(std::move(cut))) {
    s.start_ms = std::max(s.start_ms, v);
    if (s.start_ms < s.end_ms) out.push_back(s);
  }
  return out;
}

void window_events(const DayWindow& w, int64_t f, int64_t g, int64_t v, int64_t now,
                   const std::vector<UsageSession>& sessions, std::vector<LedgerEvent>& out) {
  const int64_t k = std::max(f, v);
  out.push_back({std::nullopt, "intervalStart", w.id, k});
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
      out.push_back({"usage-" + std::to_string(n), "threshold", w.id, m < g ? m : fallback});
      o = n * kStepWeightMs;
      n += 5;
      start = m;
    }
  }
  if (now >= g) out.push_back({std::nullopt, "intervalEnd", w.id, g});
}

}  // namespace

std::vector<LedgerEvent> build_threshold_ledger(int64_t since,
                                                const std::vector<UsageSession>& sessions,
                                                int64_t now) {
  std::vector<LedgerEvent> out;
  int64_t day = local_day_start(std::max(since, now - kLookBackMs));
  while (day <= now) {
    const LocalDate date = local_date_of(day);
    const int64_t next = local_time_ms(next_date(date), 0);
    const int64_t v = std::max(day, since);
    const std::vector<UsageSession> own = day_sessions(sessions, day, next, v);
    for (const DayWindow& w : kWindows) {
      const int64_t f = local_time_ms(date, w.from);
      const int64_t g = local_time_ms(date, w.to);
      if (now < f || v >= g) continue;
      window_events(w, f, g, v, now, own, out);
    }
    // A day that cannot advance (a failed conversion) would loop for ever.
    if (next <= day) break;
    day = next;
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const LedgerEvent& a, const LedgerEvent& b) { return a.t_ms < b.t_ms; });
  return out;
}

std::string seconds_text(int64_t t_ms) {
  std::array<char, 64> buf{};
  const double seconds = static_cast<double>(t_ms) / 1000.0;
  auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), seconds, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf.data(), end);
}

std::string ledger_ndjson(const std::vector<LedgerEvent>& events) {
  std::string out;
  out.reserve(events.size() * 80);
  for (const LedgerEvent& e : events) {
    out += "{\"t\":";
    out += seconds_text(e.t_ms);
    out += ",\"kind\":\"";
    out += e.kind;
    out += "\",\"activity\":\"";
    out += e.activity;
    out += "\",\"event\":";
    out += e.event ? "\"" + *e.event + "\"" : std::string("null");
    out += "}\n";
  }
  return out;
}

}  // namespace qovi
