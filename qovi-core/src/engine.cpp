#include "engine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>

#include "numeric.h"
#include "score.h"

namespace qovi::core::detail {
namespace {

constexpr double kRearmGrace = 300;  // a re-arm counts when activity follows within 5 minutes

Kind classify(std::string_view kind) {
  if (kind == "intervalStart") return Kind::interval_start;
  if (kind == "threshold") return Kind::threshold;
  if (kind == "intervalEnd") return Kind::interval_end;
  if (kind == "rearm") return Kind::rearm;
  if (kind == "down") return Kind::down;
  if (kind == "boot") return Kind::boot;
  return Kind::other;
}

bool by_instant(const Event* a, const Event* b) {
  return a->ts < b->ts;
}

// Callers mostly hand events in time order already.
void sort_by_instant(std::vector<const Event*>& events) {
  if (!std::is_sorted(events.begin(), events.end(), by_instant)) {
    std::stable_sort(events.begin(), events.end(), by_instant);
  }
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto b = s.find_first_not_of(space);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(space) - b + 1);
}

// Far beyond any double's exponent, and far from overflowing when digit places are added to it.
constexpr int64_t kExponentCap = std::numeric_limits<int64_t>::max() / 20;

int64_t saturated_exponent(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  const int64_t value =
      std::accumulate(text.begin(), text.end(), int64_t{0},
                      [](int64_t v, char c) { return std::min(v * 10 + (c - '0'), kExponentCap); });
  return negative ? -value : value;
}

// Whether the magnitude of a decimal number text (as from_chars accepted it) is at least 1, from
// the place of its leading digit and its exponent, whatever the number of digits.
bool at_least_one(std::string_view text) {
  if (text[0] == '-') text.remove_prefix(1);
  const size_t e = std::min(text.find_first_of("eE"), text.size());
  const std::string_view mantissa = text.substr(0, e);
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  // The decimal place of the leading digit: 0 for units, -1 for tenths.
  const int64_t place = first < point ? static_cast<int64_t>(point - first - 1)
                                      : -static_cast<int64_t>(first - point);
  const int64_t exponent = e < text.size() ? saturated_exponent(text.substr(e + 1)) : 0;
  return place + exponent >= 0;
}

// max() that ignores a NaN pipe value rather than spreading it.
double raise_to_pipe(double p, const Event& e) {
  return e.pipe ? std::fmax(p, *e.pipe) : p;
}

struct RearmPass {
  std::vector<double> kept;
  std::vector<const Event*> kept_events;
};

RearmPass scan_rearms(const std::vector<Event>& events, double now, double horizon,
                      std::span<const double> window_times, std::span<const double> starts,
                      Timeline& tl) {
  RearmPass pass;
  for (const Event& e : events) {
    if (e.kind != Kind::rearm || !(e.ts <= horizon)) continue;
    const double t = e.ts;
    if (e.category_rearm) tl.category_times.push_back(t);
    const auto k = first_at_least(starts, t - 30);
    const bool recent = now - t < kRearmGrace;
    const bool kept = recent || (k && *k <= t + kRearmGrace);
    if (!kept && e.down_rearm) tl.raw_gaps.push_back({t, k ? *k : now, t + kRearmGrace});
    if (kept) {
      pass.kept.push_back(t);
      pass.kept_events.push_back(&e);
    }
    if (e.down_rearm) {
      if (auto p = last_below(window_times, t - 30)) {
        const double from = raise_to_pipe(*p, e);
        if (from < t) tl.raw_gaps.push_back({from, t, t});
      }
    }
  }
  return pass;
}

void scan_downs(const std::vector<Event>& events, double now, double horizon,
                std::span<const double> window_times, std::span<const double> starts,
                Timeline& tl) {
  if (window_times.empty()) return;
  for (const Event& e : events) {
    if (e.kind != Kind::down || !(e.ts <= horizon)) continue;
    const double t = e.ts;
    const auto p = last_below(window_times, t);
    if (!p) continue;
    const double from = raise_to_pipe(*p, e);
    double end = now;
    if (auto a = first_at_least(starts, t + 120)) end = std::min(end, *a);
    if (auto r = first_at_least(tl.rearm_times, t)) end = std::min(end, *r);
    if (from < end) tl.raw_gaps.push_back({from, end, t});
  }
}

// local_day_index with a fixed offset.
std::int64_t day_under(double t, double offset) {
  return saturate_i64(std::floor((t + offset) / 86400));
}

// The first instant whose local day under `offset` is `day` or later. Rounding puts it within
// an ulp or two of the exact figure; none when a few steps from there do not reach it.
std::optional<double> first_of_day(std::int64_t day, double offset) {
  constexpr int kSteps = 8;
  double x = static_cast<double>(day) * 86400 - offset;
  if (!std::isfinite(x)) return std::nullopt;
  if (day_under(x, offset) >= day) {
    for (int i = 0; i < kSteps; ++i) {
      const double below = std::nextafter(x, -HUGE_VAL);
      if (day_under(below, offset) < day) return x;
      x = below;
    }
  } else {
    for (int i = 0; i < kSteps; ++i) {
      x = std::nextafter(x, HUGE_VAL);
      if (day_under(x, offset) >= day) return x;
    }
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t text_hash(std::string_view text) {
  constexpr std::uint64_t kMix = 0xff51afd7ed558ccdull;
  auto load = [](const char* p, auto word) {
    std::memcpy(&word, p, sizeof word);
    return static_cast<std::uint64_t>(word);
  };
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  for (; n > 8; p += 8, n -= 8) {
    h = (h ^ load(p, std::uint64_t{})) * kMix;
    h ^= h >> 32;
  }
  // The last 1 to 8 bytes in fixed-size loads, overlapping when fewer than 8 are left.
  std::uint64_t tail = 0;
  if (n >= 4) {
    tail = load(p, std::uint32_t{}) | load(p + n - 4, std::uint32_t{}) << 32;
  } else {
    for (std::size_t i = 0; i < n; ++i) tail = tail << 8 | static_cast<unsigned char>(p[i]);
  }
  h = (h ^ tail) * kMix;
  return h ^ (h >> 29);
}

bool is_window_id(std::string_view id) {
  return id == "qovi.day" || id.starts_with("qovi.day.w");
}

std::optional<double> detail_after_pipe(std::string_view detail) {
  const auto bar = detail.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  std::string_view text = trim(detail.substr(bar + 1));
  // from_chars also reads "inf" and "nan", which are no decimal numbers.
  if (text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double's range: the infinity or the zero the value tends to.
    value = at_least_one(text) ? HUGE_VAL : 0.0;
    return text[0] == '-' ? -value : value;
  }
  if (ec != std::errc{}) return std::nullopt;
  return value;
}

namespace {

std::optional<std::string_view> detail_of(const UsageEvent& u) {
  if (!u.detail) return std::nullopt;
  return *u.detail;
}
std::optional<std::string_view> detail_of(const UsageEventRef& u) {
  return u.detail;
}

// What a text says, read once per distinct text: callers that hold their texts pass the same
// few (a ledger's kinds, windows and threshold names) thousands of times. Within one call a
// text at the same place holds the same bytes.
template <class Value, std::size_t Slots>
class TextMemo {
  static_assert((Slots & (Slots - 1)) == 0);

 public:
  template <class Read>
  const Value& get(std::string_view text, Read&& read) {
    // Texts of one table lie at a fixed stride: every bit of the place must count.
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(text.data());
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    Slot& slot = slots_[static_cast<std::size_t>(h ^ (h >> 33)) & (Slots - 1)];
    if (!slot.used || slot.data != text.data() || slot.size != text.size()) {
      slot = {text.data(), text.size(), read(text), true};
    }
    return slot.value;
  }

 private:
  struct Slot {
    const char* data = nullptr;
    std::size_t size = 0;
    Value value{};
    bool used = false;
  };
  std::array<Slot, Slots> slots_{};
};

struct IdText {
  bool window = false;
  bool pipe = false;  // holds a "|"
  std::uint64_t hash = 0;
};

struct DetailText {
  std::optional<std::int32_t> minutes;
  std::uint64_t hash = 0;
};

template <class Input>
Prepared prepare(std::span<const Input> events) {
  Prepared p;
  p.events.reserve(events.size());
  TextMemo<Kind, 16> kinds;
  TextMemo<IdText, 16> ids;
  TextMemo<DetailText, 256> details;  // a ledger's 72 threshold names, with room to spare
  for (const Input& u : events) {
    const std::optional<std::string_view> detail = detail_of(u);
    // Filled in place: a copy of the finished event would wait for each of its small stores.
    Event& e = p.events.emplace_back();
    e.id_text = u.id;
    e.detail_text = detail ? *detail : std::string_view("");
    e.ts = u.ts;
    e.kind = kinds.get(u.kind, classify);
    const IdText& id = ids.get(u.id, [](std::string_view t) {
      return IdText{is_window_id(t), t.find('|') != std::string_view::npos, text_hash(t)};
    });
    const DetailText& d = details.get(e.detail_text, [](std::string_view t) {
      return DetailText{parse_dash_suffix(t), text_hash(t)};
    });
    e.window = id.window;
    if (e.kind == Kind::threshold && id.pipe) p.plain_threshold_ids = false;
    e.key_hash = id.hash * 1000003 ^ d.hash;
    if (e.window && detail) e.minutes = d.minutes;
    if (detail && (e.kind == Kind::rearm || e.kind == Kind::down)) {
      const std::string_view text = *detail;
      e.pipe = detail_after_pipe(text);
      if (e.kind == Kind::rearm) {
        e.down_rearm = text.find(".down") != std::string_view::npos;
        e.category_rearm = text.starts_with("categories");
      }
    }
  }
  p.thresholds.reserve(events.size());
  for (const Event& e : p.events) {
    if (e.kind == Kind::threshold) p.thresholds.push_back(&e);
    if (e.kind != Kind::boot && (!p.first_observed || e.ts < *p.first_observed)) {
      p.first_observed = e.ts;
    }
  }
  sort_by_instant(p.thresholds);
  return p;
}

}  // namespace

Prepared prepare_events(std::span<const UsageEvent> events) {
  return prepare(events);
}

Prepared prepare_events(std::span<const UsageEventRef> events) {
  return prepare(events);
}

std::vector<Interval> merge_intervals(std::vector<Interval> intervals) {
  std::stable_sort(intervals.begin(), intervals.end(),
                   [](const Interval& a, const Interval& b) { return a.start < b.start; });
  std::vector<Interval> merged;
  for (const Interval& i : intervals) {
    if (!merged.empty() && merged.back().end >= i.start) {
      merged.back().end = std::max(merged.back().end, i.end);
    } else {
      merged.push_back(i);
    }
  }
  return merged;
}

Timeline build_timeline(const EngineContext& ctx, const std::vector<Event>& events, double now) {
  Timeline tl;
  const double horizon = now + 300;
  std::vector<const Event*> window;
  window.reserve(events.size());
  for (const Event& e : events) {
    if (e.window && e.ts <= horizon) window.push_back(&e);
  }
  sort_by_instant(window);
  const std::vector<double> window_times = instants_of(window);
  std::vector<double> starts;  // window events other than "intervalEnd"
  starts.reserve(window.size());
  for (const Event* e : window) {
    if (e->kind != Kind::interval_end) starts.push_back(e->ts);
  }

  RearmPass rearms = scan_rearms(events, now, horizon, window_times, starts, tl);
  tl.rearm_times = rearms.kept;
  std::sort(tl.rearm_times.begin(), tl.rearm_times.end());
  scan_downs(events, now, horizon, window_times, starts, tl);

  std::vector<Interval> raw;
  raw.reserve(tl.raw_gaps.size());
  for (const RawGap& g : tl.raw_gaps) raw.push_back({g.start, g.end});
  tl.gaps = merge_intervals(std::move(raw));

  tl.marks = std::move(window);
  tl.marks.insert(tl.marks.end(), rearms.kept_events.begin(), rearms.kept_events.end());
  sort_by_instant(tl.marks);
  tl.mark_times = instants_of(tl.marks);

  // The marks come by instant, so a day's marks mostly follow each other: each run of one
  // day goes in whole.
  MidnightCache midnights(ctx.zone);
  const auto day_of = [&midnights](const Event* m) {
    return saturate_i64(midnights.midnight(m->ts));
  };
  const auto marks = tl.marks.begin();
  std::int64_t day = tl.marks.empty() ? 0 : day_of(tl.marks.front());
  for (std::size_t i = 0, j = 1; i < tl.marks.size(); i = j++) {
    std::int64_t next = day;
    while (j < tl.marks.size() && (next = day_of(tl.marks[j])) == day) ++j;
    std::vector<const Event*>& list = tl.day_marks[day];
    list.insert(list.end(), marks + static_cast<std::ptrdiff_t>(i),
                marks + static_cast<std::ptrdiff_t>(j));
    day = next;
  }
  for (const Event& e : events) {
    if (e.kind == Kind::boot && e.ts <= horizon) tl.boot_times.push_back(e.ts);
  }
  std::sort(tl.boot_times.begin(), tl.boot_times.end());
  std::sort(tl.category_times.begin(), tl.category_times.end());
  return tl;
}

std::vector<double> instants_of(std::span<const Event* const> events) {
  std::vector<double> out;
  out.reserve(events.size());
  for (const Event* e : events) out.push_back(e->ts);
  return out;
}

std::optional<double> first_at_least(std::span<const double> sorted, double x) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), x);
  if (it == sorted.end()) return std::nullopt;
  return *it;
}

std::optional<double> last_below(std::span<const double> sorted, double x) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), x);
  if (it == sorted.begin()) return std::nullopt;
  return *std::prev(it);
}

double MidnightCache::midnight(double t) {
  if (day_from_ <= t && t < day_to_) return midnight_;
  if (!(from_ <= t && t < to_)) enter_stretch(t);
  enter_day(t);
  return midnight_;
}

void MidnightCache::enter_stretch(double t) {
  const auto& trs = zone_.transitions;
  auto next = std::upper_bound(trs.begin(), trs.end(), t,
                               [](double v, const ZoneTransition& tr) { return v < tr.at; });
  from_ = next == trs.begin() ? -HUGE_VAL : std::prev(next)->at;
  to_ = next == trs.end() ? HUGE_VAL : next->at;
  offset_ = next == trs.begin() ? zone_.default_offset : std::prev(next)->offset;
}

void MidnightCache::enter_day(double t) {
  const std::int64_t day = day_under(t, offset_);
  if (day_ != day) {
    day_ = day;
    midnight_ = local_to_utc(zone_, static_cast<double>(day) * 86400);
  }
  // The day is a nondecreasing function of the instant, so its instants form one interval.
  const auto from = day == INT64_MIN ? std::optional(-HUGE_VAL) : first_of_day(day, offset_);
  const auto to = day == INT64_MAX ? std::optional(HUGE_VAL) : first_of_day(day + 1, offset_);
  if (from && to && std::isfinite(t)) {
    day_from_ = std::max(*from, from_);
    day_to_ = std::min(*to, to_);
  } else {
    day_from_ = 0;
    day_to_ = -1;
  }
}

HourClock::Reading HourClock::at(double t) {
  const auto& trs = zone_.transitions;
  if (next_ > 0 && !(trs[next_ - 1].at <= t)) next_ = 0;  // went back: search afresh
  if (next_ < trs.size() && trs[next_].at <= t) {
    next_ = static_cast<std::size_t>(
        std::upper_bound(trs.begin() + static_cast<std::ptrdiff_t>(next_), trs.end(), t,
                         [](double v, const ZoneTransition& tr) { return v < tr.at; }) -
        trs.begin());
  }
  const double offset = next_ == 0 ? zone_.default_offset : trs[next_ - 1].offset;
  const double from = next_ == 0 ? -HUGE_VAL : trs[next_ - 1].at;
  const double to = next_ == trs.size() ? HUGE_VAL : trs[next_].at;
  // Integral local seconds well inside 2^53 keep every sum below exact. An offset within the
  // 18-hour search window of local_to_utc is then among its candidates, and being valid at the
  // hour's start it is the one that local_to_utc picks under the preference.
  const double local = t + offset;
  if (std::fabs(t) <= 0x1p50 && std::fabs(offset) <= 64800 && local == std::floor(local)) {
    const double hour_start = std::floor(local / 3600) * 3600;
    const double utc = hour_start - offset;
    if (from <= utc && utc < to) {
      // floor(fmod(local, 86400) / 3600) of integral seconds is the hour count modulo 24.
      const auto hours = static_cast<std::int64_t>(hour_start / 3600);
      const auto hour = static_cast<std::int32_t>((hours % 24 + 24) % 24);
      return {hour, utc + 3600};
    }
  }
  return {local_hour(zone_, t), next_hour_boundary(zone_, t)};
}

}  // namespace qovi::core::detail
