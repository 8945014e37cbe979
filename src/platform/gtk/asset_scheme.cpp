#include "platform/gtk/asset_scheme.h"

#include <string>

#include "platform/assets.h"
#include "platform/gtk/gobject_ptr.h"

namespace qovi::platform::gtk {

namespace {

constexpr const char* kScheme = "qovi";
constexpr std::string_view kHost = "app";
constexpr const char* kOwnViewKey = "qovi-own-view";

// Own pages can reach the host's commands, so no script may come from the web, no page may
// frame them, and nothing may redirect their base or their forms. Images may come from the
// web, for the favicons of visited sites.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self' qovi: data: blob:; script-src 'self' qovi:; "
    "style-src 'self' qovi: 'unsafe-inline'; img-src * data: blob:; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

bool asked_by_own_view(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  return view && g_object_get_data(G_OBJECT(view), kOwnViewKey) != nullptr;
}

bool is_text(const std::string& mime) {
  return mime.starts_with("text/") || mime == "application/json" || mime == "image/svg+xml";
}

using HeadersPtr = Owned<SoupMessageHeaders, soup_message_headers_unref>;

// The file name of qovi://app/<file>; empty for any other host.
std::string file_name(WebKitURISchemeRequest* request) {
  Owned<GUri, g_uri_unref> uri(
      g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return {};
  const char* host = g_uri_get_host(uri.get());
  if (!host || host != kHost) return {};
  std::string path = g_uri_get_path(uri.get());
  return path.starts_with('/') ? path.substr(1) : std::string();
}

void respond(WebKitURISchemeRequest* request, int status, std::string_view bytes,
             const std::string& mime) {
  // The embedded bytes live as long as the program: the stream reads them in place.
  auto stream = adopt(g_memory_input_stream_new_from_data(
      bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
  auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  HeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  soup_message_headers_append(headers.get(), "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers.get(), "Cache-Control", "no-store");
  // The embedded text files are UTF-8; without a charset WebKit would guess another one.
  if (is_text(mime)) {
    soup_message_headers_append(headers.get(), "Content-Type", (mime + "; charset=utf-8").c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  if (!asked_by_own_view(request)) {
    respond(request, 403, "Forbidden", "text/plain");
    return;
  }
  std::string name = file_name(request);
  std::optional<Asset> asset = name.empty() ? std::nullopt : find_asset(name);
  if (!asset) {
    // An own window whose page is not built shows an empty page, not an error text.
    respond(request, 404, "", "text/html");
    return;
  }
  respond(request, 200, asset->bytes, std::string(asset->mime));
}

}  // namespace

void mark_own_view(WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kOwnViewKey, GINT_TO_POINTER(1));
}

void register_asset_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace qovi::platform::gtk
