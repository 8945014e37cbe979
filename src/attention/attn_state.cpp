/*
 * Keeps the attention measurement in memory and in measure.json. Loading turns the file into
 * sessions and a start time, and saving prunes old sessions and writes everything back, with the
 * interval in progress as a separate entry. Snapshots give the scoring code its own copy of the
 * sessions, so it can work without holding locks. Damaged or absent file content leads to
 * defaults, not to an error.
 */
#include "attention/attn_state.h"

#include <algorithm>
#include <limits>

#include "app/app.h"
#include "app/data_folder.h"
#include "app/file_io.h"
#include "attention/attention_status.h"

namespace qovi {
namespace {

using nlohmann::json;

std::optional<int64_t> as_i64(const json& v) {
  // The library reports unsigned values as integers too, so they are tested first; one above the
  // int64 maximum would turn negative in the cast. Floats and strings give no value.
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}

// The low 32 bits of a non-negative integer, else the neutral weight.
uint32_t as_weight(const json& v) {
  if (v.is_number_unsigned()) return static_cast<uint32_t>(v.get<uint64_t>() & 0xffffffffu);
  if (v.is_number_integer() && v.get<int64_t>() >= 0) {
    return static_cast<uint32_t>(static_cast<uint64_t>(v.get<int64_t>()) & 0xffffffffu);
  }
  return 1000;
}

std::optional<UsageSession> as_triple(const json& v) {
  if (!v.is_array() || v.size() < 2) return std::nullopt;
  auto a = as_i64(v[0]);
  auto b = as_i64(v[1]);
  if (!a || !b) return std::nullopt;
  // A pair without a weight is accepted at the neutral 1000, and elements after the third are
  // ignored.
  return UsageSession{*a, *b, v.size() > 2 ? as_weight(v[2]) : 1000u};
}

json triple(int64_t a, int64_t b, uint32_t w) {
  return json::array({a, b, w});
}

}  // namespace

MeasureData parse_measure(std::string_view text) {
  MeasureData out;
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a failed parse yields a discarded value, which is not an object, so bad
  // text gives an empty measurement.
  if (!doc.is_object()) return out;
  if (auto since = doc.find("since"); since != doc.end()) out.since = as_i64(*since).value_or(0);
  if (auto list = doc.find("sessions"); list != doc.end() && list->is_array()) {
    for (const json& item : *list) {
      // A malformed entry is skipped alone; the others are kept.
      if (auto s = as_triple(item)) out.sessions.push_back(*s);
    }
  }
  if (auto open = doc.find("open"); open != doc.end()) {
    // An interval in progress is never resumed: it ends at its last pass seen active.
    if (auto o = as_triple(*open); o && o->start_ms < o->end_ms) out.sessions.push_back(*o);
  }
  return out;
}

std::string measure_text(const std::vector<UsageSession>& sessions,
                         const std::optional<OpenInterval>& open, int64_t since) {
  json list = json::array();
  for (const UsageSession& s : sessions) list.push_back(triple(s.start_ms, s.end_ms, s.weight));
  json doc = json::object();
  // Written up to the last active pass, not up to now, so time after a crash is not counted when
  // parse_measure closes the interval.
  doc["open"] = open ? triple(open->start_ms, open->last_ms, open->weight) : json(nullptr);
  doc["sessions"] = std::move(list);
  doc["since"] = since;
  return doc.dump();
}

std::filesystem::path attention_dir(const App& app) {
  auto folder = data_folder(app.os());
  // Without a data folder the path is relative to the working directory.
  return folder ? *folder / "qovi-sdk" : std::filesystem::path("qovi-sdk");
}

std::shared_ptr<AttnState> load_attention_state(const App& app) {
  auto state = std::make_shared<AttnState>();
  state->dir = attention_dir(app);
  std::error_code ec;
  std::filesystem::create_directories(state->dir, ec);
  // An unreadable file is parsed as empty text, which leaves since at 0, so the first pass starts
  // the measurement.
  MeasureData data = parse_measure(read_text_file(state->dir / "measure.json").value_or(""));
  state->since.value = data.since;
  state->sessions.value = std::move(data.sessions);
  state->status.value = starting_status();
  return state;
}

void save_measure(AttnState& state, int64_t now) {
  // Held until the file is written, so two saves cannot overlap. The caller must hold none of the
  // three mutexes locked here.
  std::lock_guard sessions_lock(state.sessions.mutex);
  std::vector<UsageSession>& sessions = state.sessions.value;
  const int64_t cutoff = now - kPruneAgeMs;
  // Goes by the end time: a long session that began before the cutoff stays whole while its end is
  // later.
  std::erase_if(sessions, [&](const UsageSession& s) { return s.end_ms <= cutoff; });
  std::optional<OpenInterval> open;
  {
    std::lock_guard lock(state.open.mutex);
    open = state.open.value;
  }
  int64_t since = 0;
  {
    std::lock_guard lock(state.since.mutex);
    since = state.since.value;
  }
  (void)write_file_atomic(state.dir / "measure.json", measure_text(sessions, open, since));
}

std::vector<UsageSession> attention_snapshot(AttnState& state, int64_t now) {
  std::vector<UsageSession> out;
  {
    std::lock_guard lock(state.sessions.mutex);
    out = state.sessions.value;
  }
  std::lock_guard lock(state.open.mutex);
  // The copy ends at now, even if the last active pass was earlier. An interval begun at this very
  // instant would be empty and is left out.
  if (const auto& open = state.open.value; open && open->start_ms < now) {
    out.push_back({open->start_ms, now, open->weight});
  }
  return out;
}

// Sessions 0-10, 5-20 and 6-8 become 0-10 and 10-20: the second is trimmed to start at 10, and the
// third, moved to start at 20, is empty and dropped.
std::vector<UsageSession> merge_sessions(std::vector<UsageSession> sessions) {
  std::erase_if(sessions, [](const UsageSession& s) { return s.start_ms >= s.end_ms; });
  std::sort(sessions.begin(), sessions.end());
  std::vector<UsageSession> out;
  out.reserve(sessions.size());
  for (UsageSession s : sessions) {
    // The last kept end is the latest so far, so comparing with that one session is enough.
    if (!out.empty()) s.start_ms = std::max(s.start_ms, out.back().end_ms);
    if (s.start_ms < s.end_ms) out.push_back(s);
  }
  return out;
}

}  // namespace qovi
