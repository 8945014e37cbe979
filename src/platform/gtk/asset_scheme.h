#pragma once
// The embedded files, served as qovi://app/<file> to the web views.
#include <string>
#include <string_view>

#include <webkit/webkit.h>

namespace qovi::platform::gtk {

inline constexpr std::string_view kOwnPagePrefix = "qovi://app/";

// Registers the scheme on the web context: secure, CORS-enabled, served from find_asset, and
// only to the views marked as own views (a web page in a tab gets no own file).
void register_asset_scheme(WebKitWebContext* context);
void mark_own_view(WebKitWebView* view);

inline bool is_own_page_uri(std::string_view uri) {
  return uri.starts_with(kOwnPagePrefix);
}

inline std::string own_page_uri(const std::string& page) {
  return std::string(kOwnPagePrefix) + page;
}

}  // namespace qovi::platform::gtk
