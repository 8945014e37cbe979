/*
 * Turns periodic focus and idle readings into sessions of use. Each pass probes the main thread,
 * picks a weight for the focused window and lets step_interval start, extend, switch or close the
 * interval in progress. Closed intervals join the shared sessions, and the state is saved after
 * such changes and at regular passes. Every 30th pass also runs a tick, which scores the sessions
 * and raises alerts.
 */
#include "attention/attention_loop.h"

#include <chrono>
#include <thread>

#include "app/app.h"
#include "attention/attention_tick.h"
#include "shell/labels.h"

namespace qovi {
namespace {

constexpr uint32_t kToolWeight = 500;
constexpr uint32_t kNeutralWeight = 1000;
constexpr int64_t kShortestSessionMs = 1000;

// The interval in progress closed on an inactive pass, or extended or switched on an active one.
// True when the sessions changed, which calls for a save.
bool step_interval(std::vector<UsageSession>& sessions, std::optional<OpenInterval>& open,
                   const PassProbe& probe, uint32_t weight, int64_t now) {
  const bool active = probe.focused && probe.idle_ms < kIdleLimitMs;
  if (!open) {
    if (active) open = OpenInterval{now, now, weight};
    return false;
  }
  // If the last input came at 100 s and a pass at 161 s reads 61 s of idle time, the session ends
  // at 100 s, not 161 s.
  if (!active) {
    // With a window focused the user stopped at the last input; else at the last active pass.
    int64_t end = probe.focused ? now - static_cast<int64_t>(probe.idle_ms) : open->last_ms;
    // After a weight switch the last input can lie before the new interval's start; this keeps the
    // length from going negative.
    end = std::max(end, open->start_ms);
    if (end - open->start_ms >= kShortestSessionMs) {
      sessions.push_back({open->start_ms, end, open->weight});
    }
    open.reset();
    // True even when the interval was too short to keep, so the save also clears it from the file.
    return true;
  }
  if (open->weight == weight) {
    open->last_ms = now;
    return false;
  }
  if (now - open->start_ms >= kShortestSessionMs) {
    sessions.push_back({open->start_ms, now, open->weight});
  }
  // The new interval starts at the instant the old one ended, so a change of weight leaves neither
  // gap nor overlap.
  open = OpenInterval{now, now, weight};
  return true;
}

}  // namespace

PassProbe probe_pass(App& app) {
  return app.runtime().run_on_main([&app] {
    PassProbe probe;
    for (const std::string& label : app.windows().labels()) {
      if (app.windows().is_focused(label)) {
        probe.focused = label;
        break;
      }
    }
    probe.idle_ms = app.os().idle_ms();
    return probe;
  });
}

uint32_t pass_weight(AttnState& state, const std::optional<std::string>& focused) {
  // Without focus the pass is inactive and step_interval ignores the weight.
  if (!focused) return kNeutralWeight;
  if (!is_browser_window_label(*focused)) return kToolWeight;
  std::lock_guard lock(state.site_weights.mutex);
  auto it = state.site_weights.value.find(*focused);
  return it == state.site_weights.value.end() ? kNeutralWeight : it->second;
}

bool apply_pass(AttnState& state, const PassProbe& probe, uint32_t weight, int64_t now) {
  bool changed = false;
  {
    std::lock_guard sessions_lock(state.sessions.mutex);
    std::lock_guard open_lock(state.open.mutex);
    changed = step_interval(state.sessions.value, state.open.value, probe, weight, now);
  }
  // Saved outside the block because save_measure locks both mutexes again.
  if (changed) save_measure(state, now);
  return changed;
}

void attention_pass(App& app, AttnState& state, uint64_t n) {
  const int64_t now = app.os().now_ms();
  bool first_start = false;
  {
    std::lock_guard lock(state.since.mutex);
    // Zero marks a measurement never started; a value loaded from the file is kept across runs.
    if (state.since.value == 0) {
      state.since.value = now;
      first_start = true;
    }
  }
  if (first_start) save_measure(state, now);
  const PassProbe probe = probe_pass(app);
  const bool saved = apply_pass(state, probe, pass_weight(state, probe.focused), now);
  // About every 30 s, which limits how much of a growing interval a crash can lose.
  if (!saved && n % 15 == 0) save_measure(state, now);
  // Pass 0 counts too, so the first status comes at once, then about one a minute.
  if (n % 30 == 0) attention_tick(app, state);
}

void attention_loop(App& app, const std::shared_ptr<AttnState>& state) {
  for (uint64_t n = 0;; ++n) {
    attention_pass(app, *state, n);
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
}

Status start_attention_loop(App& app, std::shared_ptr<AttnState> state) {
  return app.runtime().start_thread(
      [&app, state = std::move(state)] { attention_loop(app, state); });
}

}  // namespace qovi
