/*
 * Guards the kids-mode switch with a PIN. Turning it on asks for a PIN only when none is stored;
 * turning it off or changing the PIN goes through check_pin, so both count against one throttle.
 * The switch lives in the shared KidState for this run and in kidfilter.json for the next, while
 * the PIN is kept in the credential store.
 */
#include "protection/kid_commands.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/clock.h"
#include "app/command_table.h"
#include "app/data_folder.h"
#include "app/file_io.h"
#include "protection/kid_lists.h"
#include "protection/kid_state.h"
#include "protection/pin_throttle.h"
#include "protection/secret_store.h"
#include "url/url.h"

namespace qovi {
namespace {

using nlohmann::json;

constexpr size_t kMinPinChars = 4;

// Counts the bytes that are not UTF-8 continuation bytes, so "é12" is 3 characters although it
// takes 4 bytes.
size_t code_points(std::string_view s) {
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A failed read and an absent entry both give none, so callers cannot tell them apart.
std::optional<std::string> stored_pin(App& app) {
  auto pin = app.credentials().read(std::string(kKidPinAccount));
  if (!pin || !pin->has_value()) return std::nullopt;
  return **pin;
}

Status store_pin(App& app, const std::string& pin) {
  const std::string account(kKidPinAccount);
  // The limits are tested first, so a PIN that does not fit leaves the stored one in place.
  if (auto fits = check_secret_limits(account, pin); !fits) return fits;
  return app.credentials().write(account, pin);
}

std::shared_ptr<KidState> kid_state(App& app) {
  return app.state().get<KidState>();
}

// The switch changes for this run before the file is written; the event only once it is.
Reply switch_kids(App& app, bool on) {
  if (auto state = kid_state(app)) state->set_enabled(on);
  if (auto saved = save_kid_enabled(app, on); !saved) return Error{saved.error()};
  app.events().emit_all("kid-changed", json(on));
  return json(nullptr);
}

Reply kid_enable(CallContext& ctx, const Args& args) {
  // With a PIN stored, the pin argument is ignored. Otherwise the new PIN is stored before the
  // switch goes on, so a failed store leaves kids mode as it was; in the other order it could be
  // on with no PIN to turn it off.
  if (!stored_pin(ctx.app)) {
    std::optional<std::string> pin = args.text_or_null("pin");
    std::string first = pin ? std::string(trim_space(*pin)) : std::string();
    if (code_points(first) < kMinPinChars) {
      return Error{"Un code PIN d'au moins 4 caractères est requis."};
    }
    if (auto stored = store_pin(ctx.app, first); !stored) return Error{stored.error()};
  }
  return switch_kids(ctx.app, true);
}

// A right PIN clears the throttle, a wrong one counts; attempts while locked are not counted.
Result<bool> check_pin(App& app, const std::string& typed, const char* wrong) {
  // The lockout is tested before the PIN is read or compared, so even the right PIN is refused
  // while it lasts.
  if (auto locked = kid_pin_throttle().check_lockout(now_ms(app))) return Error{*locked};
  std::optional<std::string> pin = stored_pin(app);
  if (!pin) return Error{"Aucun code PIN enregistré."};
  // The typed text is trimmed because the PIN was trimmed before it was stored.
  const bool match = *pin == trim_space(typed);
  kid_pin_throttle().record_attempt(match, now_ms(app));
  if (!match) return Error{wrong};
  return true;
}

Reply kid_disable(CallContext& ctx, const Args& args) {
  if (auto checked = check_pin(ctx.app, args.text("pin"), "Code PIN incorrect."); !checked) {
    return Error{checked.error()};
  }
  return switch_kids(ctx.app, false);
}

Reply kid_change_pin(CallContext& ctx, const Args& args) {
  if (auto checked = check_pin(ctx.app, args.text("old"), "Code PIN actuel incorrect."); !checked) {
    return Error{checked.error()};
  }
  const std::string next = std::string(trim_space(args.text("new")));
  if (code_points(next) < kMinPinChars) {
    return Error{"Le nouveau code doit faire au moins 4 caractères."};
  }
  return done_or_error(store_pin(ctx.app, next));
}

Reply kid_status(CallContext& ctx, const Args&) {
  auto state = kid_state(ctx.app);
  return json{{"enabled", state && state->enabled()}, {"hasPin", stored_pin(ctx.app).has_value()}};
}

Reply kid_check(CallContext& ctx, const Args& args) {
  auto state = kid_state(ctx.app);
  std::optional<url::Url> url = url::parse(args.text("url"));
  // Null stands for an address that does not parse or has no host as well as for a host without a
  // category.
  if (!state || !url || !url->has_host()) return json(nullptr);
  std::optional<std::string> category = kid_check_host(*state, url->hostname());
  return category ? json(*category) : json(nullptr);
}

}  // namespace

// In memory only: a restart clears it.
PinThrottle& kid_pin_throttle() {
  static PinThrottle throttle;
  return throttle;
}

Result<std::filesystem::path> kid_config_path(const App& app) {
  return data_file_path(app, "kidfilter.json");
}

// Writes the exact word that kid_saved_enabled looks for; there, text other than "true" reads as
// off.
Status save_kid_enabled(const App& app, bool enabled) {
  auto path = kid_config_path(app);
  if (!path) return Error{path.error()};
  return write_file_atomic(*path, enabled ? "true" : "false");
}

void register_kid_commands(CommandTable& t) {
  t.main("kid_status", {}, refuse_tabs, kid_status);
  t.main("kid_enable", {arg::text_or_null("pin")}, refuse_tabs, kid_enable);
  t.main("kid_disable", {arg::text("pin")}, refuse_tabs, kid_disable);
  t.main("kid_change_pin", {arg::text("old"), arg::text("new")}, refuse_tabs, kid_change_pin);
  t.main("kid_check", {arg::text("url")}, refuse_tabs, kid_check);
}

}  // namespace qovi
