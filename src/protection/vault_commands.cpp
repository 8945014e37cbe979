/*
 * Answers the vault commands by checking the unlock deadline, then working on two stores: a JSON
 * index of logins and a credential store holding each secret under its login id. The handlers that
 * read or change logins first call touch_vault_unlock, which refuses a locked vault and otherwise
 * extends the deadline; status, lock and unlock do without it. The index and the secrets are
 * written separately, so the order of the writes decides what a failure leaves behind.
 */
#include "protection/vault_commands.h"

#include <string>

#include "app/app.h"
#include "app/command_table.h"
#include "protection/passwords_file.h"
#include "protection/save_login.h"
#include "protection/secret_store.h"
#include "protection/text_lines.h"
#include "protection/vault_unlock.h"

namespace qovi {

namespace {

constexpr const char* kUnknownId = "identifiant introuvable";

// The kids PIN shares the store: only login ids (origin "|" user) are the vault's to touch.
bool is_login_id(const std::string& id) {
  return id.find('|') != std::string::npos;
}

// Reads the deadline without moving it, so asking for the status does not keep the vault open.
Reply vault_status(CallContext& c, const Args&) {
  return nlohmann::json(vault_unlocked(c.app));
}

Reply vault_lock(CallContext& c, const Args&) {
  lock_vault(c.app);
  return nlohmann::json(nullptr);
}

Reply vault_unlock(CallContext& c, const Args&) {
  return nlohmann::json(unlock_vault(c.app));
}

Reply pw_list(CallContext& c, const Args&) {
  if (Status open = touch_vault_unlock(c.app); !open) return Error{open.error()};
  return nlohmann::json(index_text(read_passwords(c.app)));
}

Reply pw_get(CallContext& c, const Args& a) {
  if (Status open = touch_vault_unlock(c.app); !open) return Error{open.error()};
  const std::string& id = a.text("id");
  // An id without "|" is turned away before the credential store is asked, which keeps the kids
  // PIN out of reach of this command.
  if (!is_login_id(id)) return error(kUnknownId);
  auto secret = read_secret(c.app.credentials(), id);
  if (!secret) return Error{secret.error()};
  return nlohmann::json(std::move(*secret));
}

Reply pw_save(CallContext& c, const Args& a) {
  if (Status open = touch_vault_unlock(c.app); !open) return Error{open.error()};
  return done_or_error(save_login(c.app, a.text("origin"), a.text("username"), a.text("password")));
}

// The result points into list, so it holds only while list is neither resized nor destroyed.
// Entries that are not objects are passed over, and a missing id becomes null, which equals no
// string.
nlohmann::json* first_with_id(nlohmann::json& list, const std::string& id) {
  for (nlohmann::json& e : list) {
    if (e.is_object() && e.value("id", nlohmann::json()) == id) return &e;
  }
  return nullptr;
}

Reply pw_update(CallContext& c, const Args& a) {
  if (Status open = touch_vault_unlock(c.app); !open) return Error{open.error()};
  const std::string& id = a.text("id");
  // Trimmed before the empty test, so a name made of spaces is refused; the password is taken as
  // given.
  std::string username(trim_space(a.text("username")));
  const std::string& password = a.text("password");
  if (username.empty() || password.empty()) {
    return error("identifiant et mot de passe obligatoires");
  }
  nlohmann::json list = read_passwords(c.app);
  nlohmann::json* entry = first_with_id(list, id);
  if (!entry) return error(kUnknownId);
  // The type is checked because get<std::string> throws on anything but a string; such an entry
  // goes on with an empty origin.
  auto origin_it = entry->find("origin");
  std::string origin =
      origin_it != entry->end() && origin_it->is_string() ? origin_it->get<std::string>() : "";
  std::string new_id = login_id(origin, username);
  // An unchanged id must not count as a clash with itself; a changed one is refused when another
  // entry already has it.
  if (new_id != id && has_entry_id(list, new_id)) {
    return error("cet identifiant existe déjà pour ce site");
  }
  // Stored before the index names new_id, so a failure here leaves the index untouched.
  if (Status stored = store_secret(c.app.credentials(), new_id, password); !stored) {
    return Error{stored.error()};
  }
  // With the same id the new secret sits under the old key, so going on to the delete below would
  // remove it.
  if (new_id == id) return nlohmann::json(new_id);
  (*entry)["id"] = new_id;
  (*entry)["username"] = username;
  // The index moves first: a failed write leaves the old login whole, with its secret.
  if (Status written = write_passwords(c.app, list); !written) return Error{written.error()};
  // Comes after the index write has succeeded; deleting sooner could leave the old entry without
  // its secret.
  delete_secret(c.app.credentials(), id);
  return nlohmann::json(new_id);
}

Reply pw_delete(CallContext& c, const Args& a) {
  if (Status open = touch_vault_unlock(c.app); !open) return Error{open.error()};
  const std::string& id = a.text("id");
  if (!is_login_id(id)) return error(kUnknownId);
  delete_secret(c.app.credentials(), id);
  nlohmann::json list = read_passwords(c.app);
  remove_entry_id(list, id);
  return done_or_error(write_passwords(c.app, list));
}

}  // namespace

void register_vault_commands(CommandTable& t) {
  t.main("pw_list", {}, refuse_tabs, pw_list);
  t.main("pw_get", {arg::text("id")}, refuse_tabs, pw_get);
  t.main("pw_save", {arg::text("origin"), arg::text("username"), arg::text("password")},
         refuse_tabs, pw_save);
  t.main("pw_update", {arg::text("id"), arg::text("username"), arg::text("password")}, refuse_tabs,
         pw_update);
  t.main("pw_delete", {arg::text("id")}, refuse_tabs, pw_delete);
  t.main("vault_status", {}, refuse_tabs, vault_status);
  t.main("vault_lock", {}, refuse_tabs, vault_lock);
  // unlock_vault can block while the user answers the prompt; this is the one command here
  // registered with task instead of main.
  t.task("vault_unlock", {}, refuse_tabs, vault_unlock);
}

}  // namespace qovi
