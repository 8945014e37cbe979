#pragma once
// Timeline and day windows: which events mark activity, where observation has holes, and
// the observed span of a day. Internal to the library.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qovi/core/records.h"
#include "qovi/core/zone.h"

namespace qovi::core::detail {

enum class Kind : std::uint8_t {
  interval_start,
  threshold,
  interval_end,
  rearm,
  down,
  boot,
  other
};
enum class Profile : std::uint8_t { standard, extended };

// A quick hash for the engine's own tables, whose keys are ids and details of a few bytes.
std::uint64_t text_hash(std::string_view text);
struct TextHash {
  std::size_t operator()(std::string_view text) const { return text_hash(text); }
};

// Texts the caller holds are often the very same bytes.
inline bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.data() == b.data() || a == b);
}

// One input event, classified once.
struct Event {
  std::string_view id_text;
  std::string_view detail_text;  // "" when absent
  double ts = 0;
  Kind kind = Kind::other;
  bool window = false;          // id "qovi.day" or "qovi.day.w…"
  bool down_rearm = false;      // detail contains ".down"
  bool category_rearm = false;  // detail starts with "categories"
  std::optional<double> pipe;   // detail_after_pipe
  // Read once here, where the strings are read anyway: the threshold minutes of a window
  // event's detail and the hash of (id, detail) that threshold keys start from.
  std::optional<std::int32_t> minutes;
  std::uint64_t key_hash = 0;
  std::string_view id() const { return id_text; }
  std::string_view detail() const { return detail_text; }
};

struct EngineContext {
  const ZoneTable& zone;
  const EngineParams& params;
  double now = 0;
};

// Inputs derived once per call and shared by every step.
struct Prepared {
  std::vector<Event> events;             // input order
  std::vector<const Event*> thresholds;  // every "threshold", sorted by instant
  std::optional<double> first_observed;  // smallest instant of a non-"boot" event
  bool plain_threshold_ids = true;       // no threshold's id holds a "|"
};

// The events view the caller's texts, which must outlive the result.
Prepared prepare_events(std::span<const UsageEvent> events);
Prepared prepare_events(std::span<const UsageEventRef> events);

struct RawGap {
  double start = 0;
  double end = 0;
  double known_at = 0;  // counts only for evaluations ending at or after this instant
};

// Which thresholds claim their key first (id, local midnight, count of category re-arms before
// them, detail), read once over all thresholds in order. It serves any subset that holds, with
// each of its thresholds, every earlier one of the same local day.
struct ThresholdClaims {
  const Event* base = nullptr;          // Prepared::events.data()
  std::vector<std::uint8_t> first;      // by event index
  std::vector<std::int64_t> midnights;  // by place in Prepared::thresholds
  bool usable = false;                  // the local days never go back along the thresholds
  bool first_claim(const Event* e) const { return first[static_cast<std::size_t>(e - base)] != 0; }
};

struct Timeline {
  std::vector<const Event*> marks;
  std::vector<double> mark_times;
  std::vector<double> rearm_times;
  std::vector<Interval> gaps;  // merged
  std::vector<RawGap> raw_gaps;
  std::vector<double> boot_times;
  std::vector<double> category_times;
  std::map<std::int64_t, std::vector<const Event*>> day_marks;  // by local midnight
  ThresholdClaims claims;  // unusable unless filled by claim_thresholds
};

struct WindowSpan {
  std::vector<Interval> gaps;  // clipped to the span
  double start = 0;
  double end = 0;
};

struct DayIntervals {
  std::optional<double> since;
  std::optional<WindowSpan> span;
  std::vector<Interval> day_gaps;
  std::span<const Event* const> threshold_events;  // sorted; views Prepared::thresholds
  std::vector<double> points;
  double day_start = 0;
  double day_end = 0;
  double end = 0;
};

struct BoundsInput {
  double day_start = 0;
  double end = 0;
  std::span<const Event* const> refs;  // the day's marks, sorted
  std::optional<double> next;
  double limit = 0;
  std::span<const Interval> gaps;  // merged
  std::span<const double> boots;   // ascending
  bool earlier = false;
  std::optional<double> since;
  Profile profile = Profile::extended;
};

struct DayQuery {
  double day = 0;
  double until = 0;
  std::optional<double> since;
  Profile profile = Profile::extended;
  bool whole_day = false;
};

bool is_window_id(std::string_view id);
std::optional<double> detail_after_pipe(std::string_view detail);
std::vector<Interval> merge_intervals(std::vector<Interval> intervals);

Timeline build_timeline(const EngineContext& ctx, const std::vector<Event>& events, double now);

std::optional<double> window_start(const EngineContext& ctx, std::string_view id, double d0);
std::optional<WindowSpan> window_bounds(const EngineContext& ctx, const BoundsInput& in);
// The instants of the kept threshold marks; `thresholds`, `exclusions` and `categories` sorted
// ascending. With usable `claims`, the caller vouches that they hold for `thresholds`.
std::vector<double> kept_threshold_instants(const EngineContext& ctx,
                                            std::span<const Event* const> thresholds,
                                            std::span<const double> exclusions,
                                            std::span<const double> categories,
                                            const ThresholdClaims* claims = nullptr);
ThresholdClaims claim_thresholds(const EngineContext& ctx, const Prepared& prepared,
                                 std::span<const double> categories);
std::vector<double> instants_of(std::span<const Event* const> events);

DayIntervals day_intervals(const EngineContext& ctx, const Prepared& prepared,
                           const Timeline& timeline, const DayQuery& query);

// `gaps` merged; `until` is used only when `not_whole_day` is set.
std::optional<std::int32_t> continuity(const EngineContext& ctx, std::span<const double> points,
                                       double start, double end, bool not_whole_day, double until,
                                       std::span<const Interval> gaps);

double gap_total(std::span<const Interval> gaps);

// Sorted-range lookups used throughout.
std::optional<double> first_at_least(std::span<const double> sorted, double x);
std::optional<double> last_below(std::span<const double> sorted, double x);

// local_midnight of ascending-ish instants, reusing the last answer within one local day.
class MidnightCache {
 public:
  explicit MidnightCache(const ZoneTable& zone) : zone_(zone) {}
  double midnight(double t);

 private:
  void enter_stretch(double t);
  void enter_day(double t);

  const ZoneTable& zone_;
  // The stretch between two offset changes that held the last instant, and its offset.
  double from_ = 0;
  double to_ = -1;
  double offset_ = 0;
  // The instants of that stretch that share the last instant's local day, and its midnight.
  double day_from_ = 0;
  double day_to_ = -1;
  std::optional<std::int64_t> day_;
  double midnight_ = 0;
};

// local_hour and next_hour_boundary of instants that never go back. Inside one stretch of
// constant offset both come from the hour's start under that offset, computed exactly as the
// zone functions compute it; the hour that holds an offset change, and extreme offsets or
// instants, still ask the zone functions.
class HourClock {
 public:
  explicit HourClock(const ZoneTable& zone) : zone_(zone) {}
  struct Reading {
    std::int32_t hour = 0;
    double next_hour = 0;
  };
  Reading at(double t);

 private:
  const ZoneTable& zone_;
  std::size_t next_ = 0;  // the transitions at or before the last instant
};

}  // namespace qovi::core::detail
