#pragma once
// The sampling loop: every 2 s, which own window has the focus and how long the user has been
// idle, kept as an interval in progress and finished sessions.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "attention/attn_state.h"
#include "platform/result.h"

namespace qovi {

class App;

inline constexpr uint32_t kIdleLimitMs = 60'000;

// What one pass learns from the main thread.
struct PassProbe {
  std::optional<std::string> focused;  // the label of the focused own window
  uint32_t idle_ms = 0;
};

// Asks the main thread once: the window and idle queries touch the window system.
PassProbe probe_pass(App& app);
// Browser windows weigh their site's weight, other own windows 500.
uint32_t pass_weight(AttnState& state, const std::optional<std::string>& focused);
// Applies one pass to the interval and the sessions; true when it saved the measure file.
bool apply_pass(AttnState& state, const PassProbe& probe, uint32_t weight, int64_t now);
// Pass number n as a whole, tick included.
void attention_pass(App& app, AttnState& state, uint64_t n);
// The loop thread's body; never returns.
[[noreturn]] void attention_loop(App& app, const std::shared_ptr<AttnState>& state);
// Starts it on a detached thread of its own; the error when the thread cannot start.
Status start_attention_loop(App& app, std::shared_ptr<AttnState> state);

}  // namespace qovi
