#pragma once
// Saved-login suggestions and fill in tabs. The chooser and the fill run in the isolated script
// world; the host fills only a login picked there, for the origin the tab has committed.
#include <optional>
#include <string>

namespace qovi {

class App;

// The key logins are matched by: scheme, "://", host with a non-default port, "www." dropped.
std::optional<std::string> origin_key(const std::string& url);
// A stored origin with its first "://www." folded to "://".
std::string fold_www(const std::string& origin);

// At each finished load: the chooser for the page's saved logins, when it has any.
void inject_pw_suggest(App& app, const std::string& tab, const std::string& url);
// A message of the isolated world: {"pick": id, "fill": bool} or {"fill": true} (second step).
void on_vault_message(App& app, const std::string& tab, const std::string& message);

}  // namespace qovi
