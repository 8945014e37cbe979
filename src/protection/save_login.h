#pragma once
// Saving a login: the secret first, then the index, so a store failure leaves the index alone.
#include <string>

#include "platform/result.h"

namespace qovi {

class App;

// The id: origin "|" user name, both as given.
std::string login_id(const std::string& origin, const std::string& username);
// Stores the password under the id and lists the login when it is not listed yet.
Status save_login(App& app, const std::string& origin, const std::string& username,
                  const std::string& password);

}  // namespace qovi
