/*
 * Writes a login to the credential store and to the index file, joining the two by one id.
 */
#include "protection/save_login.h"

#include "app/app.h"
#include "protection/passwords_file.h"
#include "protection/secret_store.h"

namespace qovi {

std::string login_id(const std::string& origin, const std::string& username) {
  return origin + "|" + username;
}

Status save_login(App& app, const std::string& origin, const std::string& username,
                  const std::string& password) {
  std::string id = login_id(origin, username);
  if (Status stored = store_secret(app.credentials(), id, password); !stored) return stored;
  nlohmann::json list = read_passwords(app);
  // A repeated save has already replaced the password above, so the index file is left untouched.
  if (has_entry_id(list, id)) return {};
  list.push_back({{"id", id}, {"origin", origin}, {"username", username}});
  return write_passwords(app, list);
}

}  // namespace qovi
