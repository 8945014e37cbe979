/*
 * Holds a submitted login until the user answers, then saves or drops it. offer_save_password
 * files the offer under the chrome's name and notifies that chrome; the two commands look it up by
 * their caller, so the answer has to come from the chrome that was notified.
 */
#include "protection/save_offers.h"

#include "app/app.h"
#include "app/command_table.h"
#include "protection/passwords_file.h"
#include "protection/save_login.h"
#include "protection/tab_origin.h"
#include "protection/text_lines.h"
#include "protection/vault_state.h"

namespace qovi {

namespace {

Reply pw_confirm_save(CallContext& c, const Args&) {
  VaultState* state = vault_state(c.app);
  std::optional<SaveOffer> offer = state ? state->offers.take(c.caller) : std::nullopt;
  if (!offer) return nlohmann::json(false);
  Status saved = save_login(c.app, offer->origin, offer->username, offer->password);
  if (!saved) return Error{saved.error()};
  return nlohmann::json(true);
}

Reply pw_dismiss(CallContext& c, const Args&) {
  if (VaultState* state = vault_state(c.app)) (void)state->offers.take(c.caller);
  return nlohmann::json(nullptr);
}

}  // namespace

void offer_save_password(App& app, const std::string& tab, const std::string& chrome,
                         const std::string& origin, const std::string& username,
                         const std::string& password) {
  // A user name of blanks is refused, but a password of blanks counts as a real one.
  if (trim_space(username).empty() || password.empty()) return;
  // A frame of another site, or a page that forges the report, names an origin it is not.
  if (committed_origin(app, tab) != origin) return;
  VaultState* state = vault_state(app);
  // An id already listed makes no new offer, whatever the password.
  if (!state || has_entry_id(read_passwords(app), login_id(origin, username))) return;
  state->offers.put(chrome, {origin, username, password});
  // The event carries no password; that stays in the stored offer.
  app.events().emit_to(chrome, "offer-save-password", {{"origin", origin}, {"username", username}});
}

void register_offer_commands(CommandTable& t) {
  t.main("pw_confirm_save", {}, refuse_tabs, pw_confirm_save);
  t.main("pw_dismiss", {}, any_caller, pw_dismiss);
}

}  // namespace qovi
