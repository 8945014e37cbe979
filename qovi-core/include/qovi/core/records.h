#pragma once
// The records that cross the scoring engine's boundary. Instants are UTC seconds as doubles;
// offsets are seconds to add to UTC to get local wall-clock time.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qovi::core {

// One input event. `kind` is "intervalStart", "threshold", "intervalEnd", "rearm", "down",
// "boot" or anything else (carried); `id` names the window ("qovi.day", "qovi.day.w0".."w3").
struct UsageEvent {
  std::string kind;
  std::string id;
  std::optional<std::string> detail;  // "usage-<minutes>" on thresholds
  double ts = 0;
};

// The same event with texts the caller keeps alive for the call: no copies.
struct UsageEventRef {
  std::string_view kind;
  std::string_view id;
  std::optional<std::string_view> detail;
  double ts = 0;
};

struct TimeZoneSpec {
  std::string name;  // carried, never interpreted
  // (UTC instant, offset): from that instant on, the offset is the given one.
  std::vector<std::pair<std::int64_t, std::int32_t>> transitions;
  std::int32_t default_offset = 0;  // before the first transition, or always without any
};

struct PastDayScore {
  double score = 0;      // 0–100
  double weight = 0;     // observed fraction of that day, 0–1
  std::int32_t age = 0;  // days before the requested day, >= 1
  friend bool operator==(const PastDayScore&, const PastDayScore&) = default;
};

struct ScoreRequest {
  std::optional<double> since;                       // start of measurement
  std::optional<std::string> profile;                // "standard", or anything else
  std::optional<std::vector<PastDayScore>> history;  // none: computed by the engine
  std::optional<std::int32_t> rating;                // the requested day's own rating, 0–100
  std::map<std::int64_t, std::int32_t> ratings;      // by local midnight, whole seconds
  double now = 0;
  double day = 0;    // a local midnight
  double until = 0;  // end of the scored part when `whole_day` is off
  bool whole_day = false;
  bool force_extended = false;
  bool with_score = false;
};

struct EngineParams {
  std::string version;
  std::vector<double> weights;  // volume, fragmentation, continuity; exactly 3
  std::string mode;             // "reserve", or anything else for the formula score
  double captured_scale = 0;
  double episode_gap_min = 0;
  double episode_rate_scale = 0;
  double continuity_cap_min = 0;
  double continuity_floor_min = 0;
  double long_run_cap = 0;
  double rating_span = 0;
  double history_decay = 0;
  double coverage_factor = 0;
  double partial_below = 0;
  double load_per_minute = 0;
  double load_per_reengagement = 0;
  double idle_recovery_rate = 0;
  double idle_recovery_hours = 0;
  double night_recovery_rate = 0;
  double capacity_wear = 0;
  double capacity_time_constant = 0;
  double capacity_load_slowdown = 0;
  double capacity_ceiling_drop = 0;
  double load_average_days = 0;
  double load_reference = 0;
  double load_gain = 0;
  double load_gain_min = 0;
  double load_gain_max = 0;
  double recovery_gain = 0;
  double recovery_gain_min = 0;
  double recovery_gain_max = 0;
  double rating_recovery_span = 0;
  double initial_reserve = 0;
  double initial_capacity = 0;
  double fatigue_per_minute = 0;
  double fatigue_per_reengagement = 0;
  double fatigue_time_constant_min = 0;
  double fatigue_cap = 0;
  std::int32_t history_days = 0;
  std::int32_t continuity_night_hour = 0;
  std::int32_t night_start_hour = 0;
  std::int32_t night_end_hour = 0;
  std::int32_t reset_hour = 0;
  std::int32_t reserve_lookback_days = 0;
};

struct Interval {
  double start = 0;
  double end = 0;
  friend bool operator==(const Interval&, const Interval&) = default;
};

struct DayStats {
  std::optional<double> span_start;
  std::optional<double> span_end;
  std::optional<double> observed;  // seconds: span minus its gaps
  std::optional<double> raw_score;
  std::optional<double> adjusted_score;
  std::optional<double> smoothed_score;
  std::optional<double> episodes_per_hour;
  std::vector<Interval> gaps;  // the span's gaps
  std::vector<double> points;  // kept threshold marks, ascending
  std::optional<std::int32_t> continuity_minutes;
  std::int32_t captured_minutes = 0;
  std::uint32_t threshold_events = 0;
  std::uint32_t mark_count = 0;
  std::uint32_t episodes = 0;
  bool long_run = false;
};

struct DaySummary {
  double score = 0;
  double weight = 0;
};

struct ScoreBlock {
  double coverage = 0;  // 0 to 0.85
  std::int32_t score = 0;
  std::int32_t uncertainty = 0;  // 12, or 15 after a long run
  bool long_run = false;
  bool partial = false;
};

struct ScoreResult {
  std::optional<double> reserve;
  DayStats stats;
  std::optional<DaySummary> day_summary;
  std::vector<PastDayScore> history;
  std::vector<double> rearm_times;
  std::vector<double> boot_times;
  std::vector<double> category_times;
  std::vector<Interval> gaps;
  std::string formula;
  std::string core;
  std::optional<ScoreBlock> score;
};

struct EngineError {
  std::string message;
  // What callers show: "requête invalide : " followed by the message.
  std::string display() const { return "requête invalide : " + message; }
};

// The result of `compute`: a ScoreResult, or the EngineError that refused the request.
class [[nodiscard]] ComputeOutcome {
 public:
  ComputeOutcome(ScoreResult r) : v_(std::move(r)) {}  // NOLINT(google-explicit-constructor)
  ComputeOutcome(EngineError e) : v_(std::move(e)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const ScoreResult& value() const& { return std::get<0>(v_); }
  ScoreResult&& value() && { return std::get<0>(std::move(v_)); }
  const ScoreResult* operator->() const { return &value(); }
  const ScoreResult& operator*() const& { return value(); }
  const EngineError& error() const { return std::get<1>(v_); }

 private:
  std::variant<ScoreResult, EngineError> v_;
};

}  // namespace qovi::core
