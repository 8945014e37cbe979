/*
 * Offers a page's saved logins and fills the one picked. After a load, inject_pw_suggest gives the
 * chooser ids and user names, without passwords; messages come back through on_vault_message,
 * which records the pick and may fill. The picks kept in the vault state link the two steps of a
 * login. Both directions match logins by the same folded origin key, and a password is read only
 * in fill.
 */
#include "protection/autofill.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "protection/passwords_file.h"
#include "protection/secret_store.h"
#include "protection/tab_origin.h"
#include "protection/vault_state.h"
#include "protection/vault_unlock.h"
#include "shell/scripts.h"

namespace qovi {

namespace {

using nlohmann::json;

// ASCII only: every other character, U+2028 and U+2029 too, becomes an escape, so the
// literal means the same in any script text.
std::string js_literal(const json& value) {
  return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

// A vault script with the value setter it shares.
std::string vault_script(std::string_view name) {
  // The setter comes first so that it is defined before the script that uses it.
  return std::string(embedded_script("pw_set_value.js")) + std::string(embedded_script(name));
}

// The result points into list, so the caller keeps list alive while using it.
const json* entry_with_id(const json& list, const std::string& id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const json& e) {
    return e.is_object() && e.value("id", json()) == id;
  });
  return it == list.end() ? nullptr : &*it;
}

// The key must already be folded; only the stored side is folded here.
bool entry_matches(const json& entry, const std::string& key) {
  auto origin = entry.find("origin");
  return origin != entry.end() && origin->is_string() &&
         fold_www(origin->get<std::string>()) == key;
}

std::optional<std::string> committed_key(App& app, const std::string& tab) {
  auto address = app.webviews().url(tab);
  if (!address) return std::nullopt;
  return origin_key(*address);
}

// Checks the login against the page the tab shows now, then hands it to the fill script.
void fill(App& app, const std::string& tab, const std::string& id) {
  auto key = committed_key(app, tab);
  if (!key) return;
  json list = read_passwords(app);
  const json* entry = entry_with_id(list, id);
  if (!entry || !entry_matches(*entry, *key)) return;
  auto username = entry->find("username");
  std::string u =
      username != entry->end() && username->is_string() ? username->get<std::string>() : "";
  // The password is read last, once the login is known to belong to the tab's current origin.
  auto secret = read_secret(app.credentials(), id);
  if (!secret) return;
  std::string script = "(function(){var U=" + js_literal(u) + ",P=" + js_literal(*secret) + ";" +
                       vault_script("pw_fill.js") + "})();";
  (void)app.webviews().evaluate_isolated(tab, script);
}

}  // namespace

std::string fold_www(const std::string& origin) {
  std::string out = origin;
  size_t at = out.find("://www.");
  if (at != std::string::npos) out.erase(at + 3, 4);
  return out;
}

std::optional<std::string> origin_key(const std::string& url) {
  std::optional<std::string> origin = origin_of(url);
  if (!origin) return std::nullopt;
  return fold_www(*origin);
}

void inject_pw_suggest(App& app, const std::string& tab, const std::string& url) {
  auto key = origin_key(url);
  VaultState* state = vault_state(app);
  if (!key || !state) return;
  json accounts = json::array();
  for (const json& e : read_passwords(app)) {
    // An entry without a string id is left out, since fill finds logins by id.
    if (!e.is_object() || !e.contains("id") || !e["id"].is_string() || !entry_matches(e, *key)) {
      continue;
    }
    auto username = e.find("username");
    accounts.push_back(
        {{"id", e["id"]},
         {"u", username != e.end() && username->is_string() ? *username : json("")}});
  }
  if (accounts.empty()) return;
  // An earlier pick in this tab for this origin goes along, or null when there is none.
  std::optional<std::string> pick = state->picks.recent(tab, *key, vault_now(app));
  std::string script = "(function(){var ACCS=" + js_literal(accounts) +
                       ",PICK=" + js_literal(pick ? json(*pick) : json(nullptr)) + ";" +
                       vault_script("pw_suggest.js") + "})();";
  (void)app.webviews().evaluate_isolated(tab, script);
}

void on_vault_message(App& app, const std::string& tab, const std::string& message) {
  VaultState* state = vault_state(app);
  // The origin comes from the tab, not from the message.
  auto key = committed_key(app, tab);
  if (!state || !key) return;
  // Bad JSON gives a discarded value instead of an exception, and that fails the object test.
  json parsed = json::parse(message, nullptr, false);
  if (!parsed.is_object()) return;
  bool wants_fill = parsed.value("fill", json(false)) == json(true);
  auto pick = parsed.find("pick");
  if (pick != parsed.end()) {
    if (!pick->is_string()) return;
    // Stored before any fill, with the committed origin, so that a later {"fill": true} can find
    // it.
    state->picks.put(tab, {pick->get<std::string>(), *key, vault_now(app)});
    if (wants_fill) fill(app, tab, pick->get<std::string>());
    return;
  }
  if (!wants_fill) return;
  if (auto recent = state->picks.recent(tab, *key, vault_now(app))) fill(app, tab, *recent);
}

}  // namespace qovi
