/*
 * Scores the use measured so far and acts on the result. A tick takes a snapshot of the sessions,
 * builds a ledger from it, writes that to disk and has it scored, then stores the status and sends
 * it to the pages. The zone in that status drives alert_rules, which remembers the previous zone
 * and the alert times between ticks. Orange goes out as an event, red as a window.
 */
#include "attention/attention_tick.h"

#include "app/app.h"
#include "app/file_io.h"
#include "attention/attention_status.h"
#include "attention/attention_window.h"
#include "attention/compute_attention.h"
#include "attention/threshold_ledger.h"

namespace qovi {
namespace {

using nlohmann::json;

uint8_t zone_of(const json& status) {
  auto it = status.find("zone");
  // The starting and error forms carry no zone and count as 0, so a return to zone 3 or 4 after
  // them is a fresh entry.
  if (it == status.end() || !it->is_number_unsigned()) return 0;
  auto z = it->get<uint64_t>();
  return z <= 4 ? static_cast<uint8_t>(z) : 0;
}

json orange_payload(const json& status) {
  return json{{"advice", status.value("advice", json(nullptr))},
              {"level", "orange"},
              {"score", status.value("score", json(nullptr))}};
}

}  // namespace

// The zone is recorded even when no alert results. Entering zone 3 while inactive therefore uses
// up that entry: orange waits until the zone is left and entered again. Dropping from 4 to 3 gives
// no orange.
AlertAction alert_rules(AlertState& alerts, uint8_t zone, bool active, int64_t now) {
  const uint8_t prev = alerts.last_zone;
  alerts.last_zone = zone;
  if (zone == 3 && prev != 3 && prev != 4) {
    // At exactly one hour after the last orange alert the next is still held back.
    if (!active || now - alerts.last_orange_ms <= kOrangeGapMs) return AlertAction::None;
    alerts.last_orange_ms = now;
    return AlertAction::Orange;
  }
  // Entering zone 4 alerts whatever the time since the last red; staying there repeats it only
  // after more than 30 minutes. An active snooze blocks both.
  if (zone == 4 && active && now >= alerts.snooze_until_ms &&
      (prev != 4 || now - alerts.last_red_ms > kRedGapMs)) {
    alerts.last_red_ms = now;
    return AlertAction::Red;
  }
  return AlertAction::None;
}

json scored_status(const std::vector<LedgerEvent>& ledger, int64_t since,
                   const std::vector<UsageSession>& snapshot, int64_t now,
                   const core::TimeZoneSpec& zone) {
  auto result = score_ledger(ledger, since, now, zone);
  if (!result) return error_status(result.error());
  return full_status(*result, since, now, snapshot);
}

json tick_status(App& app, AttnState& state, int64_t now) {
  int64_t since = 0;
  {
    std::lock_guard lock(state.since.mutex);
    since = state.since.value;
  }
  if (since == 0) return starting_status();
  const std::vector<UsageSession> snapshot = attention_snapshot(state, now);
  // One ledger serves the file and the engine.
  const std::vector<LedgerEvent> ledger = build_threshold_ledger(since, snapshot, now);
  (void)write_file_atomic(state.dir / "threshold-ledger.ndjson", ledger_ndjson(ledger));
  return scored_status(ledger, since, snapshot, now, local_zone_spec(now, app.os().env("TZ")));
}

void attention_tick(App& app, AttnState& state) {
  const int64_t now = app.os().now_ms();
  json status = tick_status(app, state, now);
  {
    std::lock_guard lock(state.status.mutex);
    state.status.value = status;
  }
  app.events().emit_all("attention-update", status);
  bool active = false;
  {
    // An interval in progress means the latest pass found the user active.
    std::lock_guard lock(state.open.mutex);
    active = state.open.value.has_value();
  }
  AlertAction action = AlertAction::None;
  {
    std::lock_guard lock(state.alerts.mutex);
    action = alert_rules(state.alerts.value, zone_of(status), active, now);
    // Emitting never waits, so the orange event may go while the alerts are held.
    if (action == AlertAction::Orange)
      app.events().emit_all("attention-alert", orange_payload(status));
  }
  if (action == AlertAction::Red) {
    // Posted because the alert window may only be opened on the main thread, while ticks also run
    // on the loop's thread.
    app.runtime().post_to_main([&app] { open_attention_alert(app); });
  }
}

}  // namespace qovi
