/*
 * Answers the pages' calls on the attention monitor. Each handler but the one opening the
 * attention window fetches the shared AttnState through with_state, then reads the stored status,
 * runs a tick or changes the state under its locks. Site weights stored here are picked up by the
 * sampling loop at its next pass, and the snooze set here is read by the alert rules at the next
 * tick. The curve is computed afresh from the sessions at each call.
 */
#include "attention/attention_commands.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/command_table.h"
#include "attention/attention_tick.h"
#include "attention/attention_window.h"
#include "attention/compute_attention.h"
#include "attention/local_time.h"
#include "shell/labels.h"
#include "shell/tool_windows.h"

namespace qovi {
namespace {

using nlohmann::json;

constexpr int64_t kHourMs = 3'600'000;
constexpr int64_t kSnoozeMs = 1'800'000;

std::shared_ptr<AttnState> attn(CallContext& ctx) {
  return ctx.app.state().get<AttnState>();
}

// The dump is made under the lock, so a tick cannot replace the status halfway. The callers wrap
// the text in a JSON string, so a page gets JSON inside a string.
std::string status_text(AttnState& state) {
  std::lock_guard lock(state.status.mutex);
  return state.status.value.dump();
}

// Commands registered before the state (a test table) answer as the monitor would at start.
Reply with_state(CallContext& ctx, const std::function<Reply(AttnState&)>& body) {
  auto state = attn(ctx);
  if (!state) return error("surveillance de l'attention indisponible");
  return body(*state);
}

Reply state_command(CallContext& ctx, const Args&) {
  return with_state(ctx, [](AttnState& s) -> Reply { return json(status_text(s)); });
}

Reply refresh_command(CallContext& ctx, const Args&) {
  return with_state(ctx, [&](AttnState& s) -> Reply {
    // A full tick on the calling thread: it also broadcasts the status and can raise an alert. The
    // reply then reads what the tick stored.
    attention_tick(ctx.app, s);
    return json(status_text(s));
  });
}

Reply erase_command(CallContext& ctx, const Args&) {
  return with_state(ctx, [&](AttnState& s) -> Reply {
    attention_erase(ctx.app, s);
    return json(nullptr);
  });
}

Reply timeline_command(CallContext& ctx, const Args&) {
  return with_state(
      ctx, [&](AttnState& s) -> Reply { return json(attention_timeline(ctx.app, s).dump()); });
}

// The window holding the calling view: a chrome page's browser window, else the view's own.
std::string caller_window(const std::string& caller) {
  // The sign is checked before the cast, since a negative number would become a huge window
  // number.
  if (auto n = label_number(caller, "chrome-"); n && *n >= 0) {
    return window_label(static_cast<uint64_t>(*n));
  }
  return caller;
}

Reply site_command(CallContext& ctx, const Args& a) {
  return with_state(ctx, [&](AttnState& s) -> Reply {
    const uint32_t weight =
        site_weight(a.number_or_null("score"), a.boolean_or_null("internal").value_or(false));
    // Keyed by window, so a window's latest report replaces its earlier one; pass_weight looks up
    // the focused window's label in this map.
    std::lock_guard lock(s.site_weights.mutex);
    s.site_weights.value[caller_window(ctx.caller)] = weight;
    return json(nullptr);
  });
}

Reply alert_ack_command(CallContext& ctx, const Args& a) {
  return with_state(ctx, [&](AttnState& s) -> Reply {
    App& app = ctx.app;
    {
      // The snooze holds back red alerts for 30 minutes, whatever the action; orange ones do not
      // consult it. The lock ends with this block, before the window calls.
      std::lock_guard lock(s.alerts.mutex);
      s.alerts.value.snooze_until_ms = app.os().now_ms() + kSnoozeMs;
    }
    if (app.windows().exists(kAlertLabel)) (void)app.windows().close(kAlertLabel);
    if (a.text("action") == "pause") {
      for (const std::string& label : app.windows().labels()) {
        if (is_browser_window_label(label)) (void)app.windows().minimize(label);
      }
    }
    return json(nullptr);
  });
}

Reply open_attention_command(CallContext& ctx, const Args&) {
  App& app = ctx.app;
  const ToolWindow tool = *tool_window("attention");
  return done_or_error(app.runtime().run_on_main([&] { return open_tool_window(app, tool); }));
}

// The sessions as they stood at instant n.
std::vector<UsageSession> sessions_until(const std::vector<UsageSession>& snapshot, int64_t n) {
  std::vector<UsageSession> out;
  for (const UsageSession& s : snapshot) {
    // With n at 10:00, a session from 09:50 to 10:20 counts as 09:50 to 10:00, and one starting at
    // 10:00 is left out.
    if (s.start_ms < n) out.push_back({s.start_ms, std::min(s.end_ms, n), s.weight});
  }
  return out;
}

}  // namespace

// A score of 30 gives 1.5 - 0.3 = 1.2, so 1200. Scores outside 0 to 100 are clamped first; an
// absent or non-finite one gives the neutral 1000.
uint32_t site_weight(std::optional<double> score, bool internal) {
  if (internal) return 500;
  if (!score || !std::isfinite(*score)) return 1000;
  const double factor = std::clamp(1.5 - std::clamp(*score, 0.0, 100.0) / 100.0, 0.5, 1.5);
  return static_cast<uint32_t>(std::round(1000.0 * factor));
}

json attention_timeline(App& app, AttnState& state) {
  json points = json::array();
  int64_t since = 0;
  {
    std::lock_guard lock(state.since.mutex);
    since = state.since.value;
  }
  // Zero means the measurement has not started, so there is nothing to score.
  if (since == 0) return points;
  const int64_t now = app.os().now_ms();
  const std::vector<UsageSession> snapshot = attention_snapshot(state, now);
  const int64_t midnight = local_day_start(now);
  const core::TimeZoneSpec zone = local_zone_spec(now, app.os().env("TZ"));
  // Points sit at whole elapsed hours after local midnight: at 10:30 on an ordinary day, i runs
  // from 1 to 10. On a day when the clocks change, they drift from the wall-clock hours.
  for (int64_t i = 1; i <= 24 && midnight + i * kHourMs <= now; ++i) {
    const int64_t n = midnight + i * kHourMs;
    if (since >= n) continue;
    // Each hour is scored as if it were the present, without later use. An hour that fails or has
    // no score leaves a gap in the curve.
    auto result = compute_attention(since, sessions_until(snapshot, n), n, zone);
    if (result && result->score) points.push_back(json{{"score", result->score->score}, {"t", n}});
  }
  std::lock_guard lock(state.status.mutex);
  // The starting and error forms have no score and the measuring form holds null, so none of them
  // adds a point. The stored score is stamped with now, not with the time of its tick.
  if (auto it = state.status.value.find("score");
      it != state.status.value.end() && it->is_number_integer()) {
    points.push_back(json{{"score", *it}, {"t", now}});
  }
  return points;
}

void attention_erase(App& app, AttnState& state) {
  const int64_t now = app.os().now_ms();
  {
    // All three together, so no pass can bring erased time back in between.
    std::lock_guard sessions_lock(state.sessions.mutex);
    // The order sessions, open, since is the one save_measure follows; another order could
    // deadlock with it.
    std::lock_guard open_lock(state.open.mutex);
    std::lock_guard since_lock(state.since.mutex);
    state.sessions.value.clear();
    state.open.value.reset();
    state.since.value = now;
  }
  std::error_code ec;
  std::filesystem::remove(state.dir / "threshold-ledger.ndjson", ec);
  // Must come after the block above: save_measure takes the same three mutexes, which are not
  // recursive. The tick that follows writes a new ledger and replaces the old status.
  save_measure(state, now);
  attention_tick(app, state);
}

void register_attention_commands(CommandTable& t) {
  t.main("attention_state", {}, refuse_tabs, state_command);
  t.main("attention_site", {arg::number_or_null("score"), arg::boolean_or_null("internal")},
         refuse_tabs, site_command);
  t.main("attention_alert_ack", {arg::text("action")}, any_caller, alert_ack_command);
  t.task("open_attention", {}, any_caller, open_attention_command);
  t.task("attention_timeline", {}, refuse_tabs, timeline_command);
  t.task("attention_refresh", {}, refuse_tabs, refresh_command);
  t.task("attention_erase", {}, refuse_tabs, erase_command);
}

}  // namespace qovi
