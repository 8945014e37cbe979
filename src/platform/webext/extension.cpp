// The web-process extension: maps the engine's image read-only and cancels the sub-resource
// requests it blocks while the switch is on.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include <webkit/webkit-web-process-extension.h>

#include "filter/engine.h"
#include "filter/mapped_file.h"
#include "platform/webext/request_policy.h"

namespace {

// The extension lives as long as its web process.
struct Filter {
  std::optional<qovi::filter::Engine> engine;
  // Requests are sent from the main thread only, so one checker serves every page.
  std::optional<qovi::filter::Checker> checker;
  std::shared_ptr<const std::byte> image;  // what the engine reads
  std::atomic<bool> on{true};
};

// The mapping stays with the filter, for the life of the process: the engine reads it in place.
void map_engine(Filter& filter, const char* path, guint64 offset) {
  qovi::filter::MappedFile file = qovi::filter::map_read_only(path, false);
  if (!file.bytes || file.size <= offset) return;
  std::span<const std::byte> image(file.bytes.get() + offset, file.size - offset);
  qovi::filter::EngineLoad load = qovi::filter::Engine::load(image);
  if (!load.engine) return;
  filter.checker.reset();
  filter.engine = std::move(load.engine);
  filter.checker.emplace(*filter.engine);
  filter.image = std::move(file.bytes);
}

const char* header(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*,
                         gpointer data) {
  auto* filter = static_cast<Filter*>(data);
  const char* url = webkit_uri_request_get_uri(request);
  const char* page_url = webkit_web_page_get_uri(page);
  qovi::webext::PageRequest r{url ? url : "", page_url ? page_url : "",
                              header(request, "Sec-Fetch-Dest"), header(request, "Accept")};
  return qovi::webext::should_cancel(filter->checker ? &*filter->checker : nullptr,
                                     filter->on.load(), r)
             ? TRUE
             : FALSE;
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer data) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), data);
}

gboolean on_message(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), qovi::webext::kSwitchMessage) != 0)
    return FALSE;
  GVariant* on = webkit_user_message_get_parameters(message);
  if (on && g_variant_is_of_type(on, G_VARIANT_TYPE_BOOLEAN)) {
    static_cast<Filter*>(data)->on.store(g_variant_get_boolean(on) != FALSE);
  }
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE("(stb)"))) return;
  const char* path = nullptr;
  guint64 offset = 0;
  gboolean on = TRUE;
  g_variant_get(data, "(&stb)", &path, &offset, &on);
  auto* filter = new Filter();  // lives as long as the process
  map_engine(*filter, path, offset);
  filter->on.store(on != FALSE);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), filter);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), filter);
}
