#pragma once
// Tab web views.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/result.h"

namespace qovi {

class App;

// Creates tab `id` of window `win` on url, with its hooks, and makes it the active tab.
Status create_tab(App& app, const std::string& window_label, int64_t win, int64_t id,
                  const std::string& url, bool is_private,
                  const std::optional<std::string>& referer);
// The label of the tab's web view, or "onglet introuvable".
Result<std::string> find_tab_webview(App& app, int64_t win, int64_t id);

inline std::string invalid_url_error(const std::string& url) {
  return "URL invalide: " + url;
}

}  // namespace qovi
