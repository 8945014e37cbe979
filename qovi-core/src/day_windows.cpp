// The observed span of a day, its activity points and their longest continuous stretch.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine.h"
#include "numeric.h"

namespace qovi::core::detail {
namespace {

constexpr double kDay = 86400;
constexpr double kShortSpan = 28800;  // 8 h
constexpr double kLongSpan = 93600;   // 26 h

bool is_sub_window(std::string_view id) {
  return id.starts_with("qovi.day.w");
}

double span_limit(Profile profile, std::string_view last_id) {
  if (profile == Profile::standard) return is_sub_window(last_id) ? kShortSpan : kLongSpan;
  return last_id == "qovi.day" ? kLongSpan : kShortSpan;
}

// The first of the marks that share the largest instant.
const Event& last_mark(std::span<const Event* const> refs) {
  std::size_t i = refs.size() - 1;
  while (i > 0 && refs[i - 1]->ts == refs[i]->ts) --i;
  return *refs[i];
}

double span_start(const EngineContext& ctx, const BoundsInput& in, const Event& first) {
  double s = first.ts;
  std::optional<double> ws;
  if (first.kind == Kind::interval_start) ws = window_start(ctx, first.id(), in.day_start);
  if (ws && *ws - 60 <= first.ts && first.ts <= *ws + 1800) {
    s = std::max(in.day_start, *ws);
  } else if (in.earlier) {
    // A boot inside the day before the first mark: the day was observed from its start.
    auto b = std::upper_bound(in.boots.begin(), in.boots.end(), in.day_start);
    if (b != in.boots.end() && *b <= first.ts) s = in.day_start;
  }
  if (in.since) s = std::max(s, *in.since);
  return s;
}

double span_end(const BoundsInput& in, const Event& last) {
  const double limit = span_limit(in.profile, last.id());
  const double lend = in.next ? std::min(*in.next, in.limit) : in.limit;
  if (!(lend - last.ts > limit)) return in.end;
  auto b = std::upper_bound(in.boots.begin(), in.boots.end(), lend);
  if (b != in.boots.begin() && *std::prev(b) > last.ts) {
    return lend - *std::prev(b) > limit ? std::min(last.ts, in.end) : in.end;
  }
  return std::min(last.ts, in.end);
}

// Merged gaps clipped to [s, e], those left empty dropped.
std::vector<Interval> clip_gaps(std::span<const Interval> gaps, double s, double e) {
  std::vector<Interval> out;
  auto it =
      std::partition_point(gaps.begin(), gaps.end(), [s](const Interval& g) { return g.end <= s; });
  for (; it != gaps.end() && it->start < e; ++it) {
    const Interval c{std::max(it->start, s), std::min(it->end, e)};
    if (c.end > c.start) out.push_back(c);
  }
  return out;
}

// Some re-arm x with x − 30 ≤ t ≤ x + 120. Both sides are monotone in x, so the matching
// re-arms form one run of the sorted list.
bool near_rearm(std::span<const double> rearms, double t) {
  auto it =
      std::partition_point(rearms.begin(), rearms.end(), [t](double x) { return x + 120 < t; });
  return it != rearms.end() && *it - 30 <= t;
}

// The merged gap that holds both a and b, if any.
bool inside_one_gap(std::span<const Interval> gaps, double a, double b) {
  auto it = std::partition_point(gaps.begin(), gaps.end(),
                                 [a](const Interval& g) { return g.start <= a; });
  return it != gaps.begin() && b <= std::prev(it)->end;
}

std::vector<double> continuity_points(std::span<const double> points, double start, double end,
                                      bool not_whole_day, double until,
                                      std::span<const Interval> gaps) {
  auto lo = std::lower_bound(points.begin(), points.end(), start);
  auto hi = std::upper_bound(lo, points.end(), end);
  std::vector<double> p(lo, hi);
  if (p.empty()) return p;
  if (not_whole_day && p.back() < until) p.push_back(std::min(until, end));
  const double first = p.front();
  const double last = p.back();
  // Gaps end before the next one starts, so their bounds ascend with them.
  auto g = std::partition_point(gaps.begin(), gaps.end(),
                                [first](const Interval& x) { return x.end <= first; });
  for (; g != gaps.end() && g->start < last; ++g) {
    if (first < g->start) p.push_back(g->start);
    if (g->end < last) p.push_back(g->end);
  }
  std::sort(p.begin(), p.end());
  return p;
}

// The key of a threshold is its id, local midnight, count of category re-arms before it and
// detail, joined by "|".
class TextKeys {
 public:
  explicit TextKeys(std::size_t expected) { texts_.reserve(expected); }

  // False when the key was already claimed.
  std::optional<bool> claim(const Event& e, std::int64_t midnight, std::ptrdiff_t categories) {
    std::string key(e.id());
    key += '|' + std::to_string(midnight) + '|' + std::to_string(categories) + '|';
    key += e.detail();
    return texts_.insert(std::move(key)).second;
  }

 private:
  std::unordered_set<std::string> texts_;
};

// The same keys while no id holds a "|": the joined text then splits back into its four parts,
// so they are compared without building it. Thresholds of different local days or category
// counts never share a key, and along sorted thresholds both usually only grow: only the
// current run's (id, detail) pairs are kept, in an open-addressing table.
class RunKeys {
 public:
  // `expected`: about how many keys a run may hold.
  explicit RunKeys(std::size_t expected) { restart(std::min<std::size_t>(expected, 4096)); }

  // False when the key was already claimed; none when the local day went back, which leaves
  // the runs out of order.
  std::optional<bool> claim(const Event& e, std::int64_t midnight, std::ptrdiff_t categories) {
    const std::pair run{midnight, categories};
    if (run != run_ && !claimed_.empty()) {
      if (run < run_) return std::nullopt;
      restart(claimed_.size());
    }
    run_ = run;
    return insert(e);
  }

 private:
  static bool same_key(const Event& a, const Event& b) {
    return a.key_hash == b.key_hash && same_text(a.id(), b.id()) &&
           same_text(a.detail(), b.detail());
  }

  // The slot that holds the key of `e`, or the free one where it goes.
  std::size_t find(const Event& e) const {
    const std::uint64_t h = e.key_hash;
    // Fibonacci hashing: the top bits of the product depend on every bit of the hash.
    auto i = static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ull) >> shift_);
    const std::size_t mask = slots_.size() - 1;
    while (slots_[i] != 0 && !same_key(*claimed_[slots_[i] - 1], e)) i = (i + 1) & mask;
    return i;
  }

  // Free slots for `keys` keys at most two thirds full.
  void resize(std::size_t keys) {
    unsigned bits = 4;
    while ((std::size_t{1} << bits) < keys + keys / 2) ++bits;
    slots_.assign(std::size_t{1} << bits, 0);
    shift_ = 64 - bits;
  }

  // Sized by the run just ended, so that emptying costs what that run cost.
  void restart(std::size_t keys) {
    claimed_.clear();
    resize(keys);
  }

  bool insert(const Event& e) {
    if (3 * (claimed_.size() + 1) > 2 * slots_.size()) grow();
    const std::size_t i = find(e);
    if (slots_[i] != 0) return false;
    claimed_.push_back(&e);
    slots_[i] = static_cast<std::uint32_t>(claimed_.size());
    return true;
  }

  void grow() {
    resize(2 * claimed_.size() + 2);
    for (std::size_t k = 0; k < claimed_.size(); ++k) {
      slots_[find(*claimed_[k])] = static_cast<std::uint32_t>(k + 1);
    }
  }

  std::pair<std::int64_t, std::ptrdiff_t> run_;
  std::vector<const Event*> claimed_;  // the run's first threshold of each key
  std::vector<std::uint32_t> slots_;   // 0: free; else 1 + the key's index in claimed_
  unsigned shift_ = 0;
};

struct Claims {
  std::vector<std::uint8_t> first;  // per threshold, in order
  std::vector<std::int64_t> midnights;
};

// None when `Keys` cannot tell the keys apart for these thresholds.
template <class Keys>
std::optional<Claims> claim_keys(const EngineContext& ctx, std::span<const Event* const> thresholds,
                                 std::span<const double> categories) {
  Claims claims;
  claims.first.reserve(thresholds.size());
  claims.midnights.reserve(thresholds.size());
  Keys keys(thresholds.size());
  MidnightCache midnights(ctx.zone);
  for (const Event* e : thresholds) {
    const double t = e->ts;
    const auto n = std::upper_bound(categories.begin(), categories.end(), t) - categories.begin();
    const std::int64_t midnight = saturate_i64(midnights.midnight(t));
    const std::optional<bool> first = keys.claim(*e, midnight, n);
    if (!first) return std::nullopt;
    claims.first.push_back(*first ? 1 : 0);
    claims.midnights.push_back(midnight);
  }
  return claims;
}

bool plain_ids(std::span<const Event* const> thresholds) {
  return std::none_of(thresholds.begin(), thresholds.end(),
                      [](const Event* e) { return e->id().find('|') != std::string_view::npos; });
}

}  // namespace

std::optional<double> window_start(const EngineContext& ctx, std::string_view id, double d0) {
  int hour = 0;
  if (id == "qovi.day" || id == "qovi.day.w0") {
    hour = 0;
  } else if (id == "qovi.day.w1") {
    hour = 6;
  } else if (id == "qovi.day.w2") {
    hour = 12;
  } else if (id == "qovi.day.w3") {
    hour = 18;
  } else {
    return std::nullopt;
  }
  const double k = static_cast<double>(local_day_index(ctx.zone, d0));
  return local_to_utc(ctx.zone, k * kDay + hour * 3600.0);
}

std::optional<WindowSpan> window_bounds(const EngineContext& ctx, const BoundsInput& in) {
  if (in.refs.empty()) return std::nullopt;
  const double s = span_start(ctx, in, *in.refs.front());
  const double e = span_end(in, last_mark(in.refs));
  if (e <= s) return std::nullopt;
  WindowSpan span{clip_gaps(in.gaps, s, e), s, e};
  if (!(gap_total(span.gaps) < e - s)) return std::nullopt;
  return span;
}

std::vector<double> kept_threshold_instants(const EngineContext& ctx,
                                            std::span<const Event* const> thresholds,
                                            std::span<const double> exclusions,
                                            std::span<const double> categories,
                                            const ThresholdClaims* claims) {
  std::vector<double> kept;
  kept.reserve(thresholds.size());
  if (claims && claims->usable) {
    for (const Event* e : thresholds) {
      if (claims->first_claim(e) && !near_rearm(exclusions, e->ts)) kept.push_back(e->ts);
    }
    return kept;
  }
  std::optional<Claims> own;
  if (plain_ids(thresholds)) own = claim_keys<RunKeys>(ctx, thresholds, categories);
  if (!own) own = claim_keys<TextKeys>(ctx, thresholds, categories);
  for (std::size_t i = 0; i < thresholds.size(); ++i) {
    // An excluded threshold still claims its key.
    const double t = thresholds[i]->ts;
    if (own->first[i] && !near_rearm(exclusions, t)) kept.push_back(t);
  }
  return kept;
}

ThresholdClaims claim_thresholds(const EngineContext& ctx, const Prepared& prepared,
                                 std::span<const double> categories) {
  ThresholdClaims shared;
  // Run keys succeed only while the local days ascend along the thresholds: then the thresholds
  // of one day are all together, and a subset that holds a day's start holds the whole day.
  if (!prepared.plain_threshold_ids) return shared;
  std::optional<Claims> claims = claim_keys<RunKeys>(ctx, prepared.thresholds, categories);
  if (!claims) return shared;
  shared.base = prepared.events.data();
  shared.first.assign(prepared.events.size(), 0);
  for (std::size_t i = 0; i < prepared.thresholds.size(); ++i) {
    shared.first[static_cast<std::size_t>(prepared.thresholds[i] - shared.base)] = claims->first[i];
  }
  shared.midnights = std::move(claims->midnights);
  shared.usable = true;
  return shared;
}

double gap_total(std::span<const Interval> gaps) {
  double total = 0;
  for (const Interval& g : gaps) total += g.end - g.start;
  return total;
}

DayIntervals day_intervals(const EngineContext& ctx, const Prepared& prepared, const Timeline& tl,
                           const DayQuery& q) {
  DayIntervals di;
  const ZoneTable& zone = ctx.zone;
  di.day_start = local_midnight(zone, q.day);
  di.day_end = next_local_midnight(zone, di.day_start);
  di.end = q.whole_day ? di.day_end : std::min(q.until, di.day_end);
  const double d0 = di.day_start;
  const double e = di.end;

  if (q.whole_day) {
    di.day_gaps = tl.gaps;
  } else {
    std::vector<Interval> known;
    for (const RawGap& g : tl.raw_gaps) {
      if (!(g.known_at <= e)) continue;
      const Interval c{g.start, std::min(g.end, e)};
      if (c.start < c.end) known.push_back(c);
    }
    di.day_gaps = merge_intervals(std::move(known));
  }

  std::span<const Event* const> refs;
  if (auto it = tl.day_marks.find(saturate_i64(d0)); it != tl.day_marks.end()) {
    refs = it->second;
    auto cut =
        std::partition_point(refs.begin(), refs.end(), [e](const Event* m) { return m->ts < e; });
    refs = refs.first(static_cast<std::size_t>(cut - refs.begin()));
  }

  di.since = q.since;
  if (prepared.first_observed) {
    di.since = q.since ? std::min(*q.since, *prepared.first_observed) : *prepared.first_observed;
  }

  std::span<const double> boots = tl.boot_times;
  std::optional<double> next;
  if (q.whole_day) {
    next = first_at_least(tl.mark_times, di.day_end);
  } else {
    boots = boots.first(
        static_cast<std::size_t>(std::upper_bound(boots.begin(), boots.end(), e) - boots.begin()));
  }
  const bool earlier = !tl.mark_times.empty() && tl.mark_times.front() < d0;
  di.span = window_bounds(ctx, {d0, e, refs, next, q.whole_day ? ctx.now : e, di.day_gaps, boots,
                                earlier, di.since, q.profile});

  const std::span<const Event* const> all = prepared.thresholds;
  auto lo =
      std::partition_point(all.begin(), all.end(), [d0](const Event* t) { return t->ts < d0; });
  auto hi = std::partition_point(lo, all.end(), [e](const Event* t) { return t->ts < e; });
  di.threshold_events =
      all.subspan(static_cast<std::size_t>(lo - all.begin()), static_cast<std::size_t>(hi - lo));

  std::span<const double> exclusions = tl.rearm_times;
  if (!q.whole_day) {
    exclusions = exclusions.first(static_cast<std::size_t>(
        std::lower_bound(exclusions.begin(), exclusions.end(), e) - exclusions.begin()));
  }
  // The day's thresholds start a day of their own unless the one before shares their midnight.
  const auto first = static_cast<std::size_t>(lo - all.begin());
  const ThresholdClaims& claims = tl.claims;
  const bool whole_days = claims.usable && (first == 0 || first == all.size() ||
                                            claims.midnights[first - 1] != claims.midnights[first]);
  di.points = kept_threshold_instants(ctx, di.threshold_events, exclusions, tl.category_times,
                                      whole_days ? &claims : nullptr);
  return di;
}

std::optional<std::int32_t> continuity(const EngineContext& ctx, std::span<const double> points,
                                       double start, double end, bool not_whole_day, double until,
                                       std::span<const Interval> gaps) {
  const EngineParams& params = ctx.params;
  if (end <= start) return std::nullopt;
  const std::vector<double> p = continuity_points(points, start, end, not_whole_day, until, gaps);
  if (p.size() < 2) return saturate_i32(params.continuity_cap_min);

  std::optional<double> night;
  if (params.continuity_night_hour <= 23) {
    const double k =
        static_cast<double>(local_day_index(ctx.zone, local_midnight(ctx.zone, start)));
    night = local_to_utc(ctx.zone, k * kDay + params.continuity_night_hour * 3600.0);
  }
  const double cap = params.continuity_cap_min * 60;
  double best = 0;
  for (std::size_t i = 1; i < p.size(); ++i) {
    const double a = p[i - 1];
    const double b = p[i];
    if (inside_one_gap(gaps, a, b)) continue;
    double length = b - a;
    if (night) {
      if (a >= *night) continue;
      length = std::min(b, *night) - a;
    }
    best = std::max(best, std::min(length, cap));
  }
  if (best < params.continuity_floor_min * 60) return std::nullopt;
  return saturate_i32(best / 60);
}

}  // namespace qovi::core::detail
