#pragma once
// The attention monitor's shared state, its measure file and the session merge.
// Where two locks are held together they are taken in the order sessions, open, since.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qovi {

class App;

// A finished interval of active use; times are UTC ms, the weight per mille.
struct UsageSession {
  int64_t start_ms = 0;
  int64_t end_ms = 0;
  uint32_t weight = 1000;
  // NOLINTNEXTLINE(modernize-use-nullptr): the defaulted comparison has no pointer.
  friend auto operator<=>(const UsageSession&, const UsageSession&) = default;
};

struct OpenInterval {
  int64_t start_ms = 0;
  int64_t last_ms = 0;
  uint32_t weight = 1000;
  friend bool operator==(const OpenInterval&, const OpenInterval&) = default;
};

struct AlertState {
  int64_t last_orange_ms = 0;
  int64_t last_red_ms = 0;
  uint8_t last_zone = 0;
  int64_t snooze_until_ms = 0;
};

// A value with the mutex that guards it; callers lock it themselves where locks nest.
template <class T>
struct Locked {
  mutable std::mutex mutex;
  T value{};
};

struct AttnState {
  std::filesystem::path dir;
  Locked<int64_t> since;
  Locked<std::vector<UsageSession>> sessions;
  Locked<std::optional<OpenInterval>> open;
  Locked<std::map<std::string, uint32_t>> site_weights;
  Locked<nlohmann::json> status;
  Locked<AlertState> alerts;
};

inline constexpr int64_t kPruneAgeMs = 3'196'800'000;  // 37 days

// What a measure file gives: the open interval is already among the sessions.
struct MeasureData {
  int64_t since = 0;
  std::vector<UsageSession> sessions;
};

MeasureData parse_measure(std::string_view text);
std::string measure_text(const std::vector<UsageSession>& sessions,
                         const std::optional<OpenInterval>& open, int64_t since);

std::filesystem::path attention_dir(const App& app);
// Builds the state from measure.json; never fails.
std::shared_ptr<AttnState> load_attention_state(const App& app);
// Prunes sessions older than 37 days and writes measure.json; errors are ignored.
void save_measure(AttnState& state, int64_t now);
// The sessions plus the interval in progress closed at now.
std::vector<UsageSession> attention_snapshot(AttnState& state, int64_t now);
// Sorted, without empty sessions or overlaps: the earlier session keeps a shared stretch.
std::vector<UsageSession> merge_sessions(std::vector<UsageSession> sessions);

}  // namespace qovi
