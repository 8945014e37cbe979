#include "platform/gtk/gtk_backend.h"

#include <filesystem>
#include <utility>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_events.h"
#include "platform/gtk/gtk_os.h"
#include "platform/gtk/gtk_runtime.h"
#include "platform/gtk/gtk_webviews.h"
#include "platform/gtk/gtk_windows.h"
#include "platform/gtk/page_bridge.h"

namespace qovi::platform::gtk {

namespace {

// The session of own pages and ordinary tabs, kept under the XDG folders of the application.
GObjectPtr<WebKitNetworkSession> persistent_session(const std::string& app_id) {
  std::filesystem::path data = std::filesystem::path(g_get_user_data_dir()) / app_id / "webkit";
  std::filesystem::path cache = std::filesystem::path(g_get_user_cache_dir()) / app_id / "webkit";
  return adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
}

class Backend final : public GtkBackend {
 public:
  Backend(const BackendConfig& config, GObjectPtr<WebKitNetworkSession> session)
      : os_(config.app_id),
        windows_(runtime_),
        webviews_(runtime_, windows_, std::move(session)),
        events_(runtime_, webviews_, config.permissions),
        bridge_(runtime_, webviews_, events_, config.permissions) {
    webviews_.set_message_sink(
        [this](const std::string& label, const std::string& message, ScriptReplyPtr reply) {
          bridge_.receive(label, message, std::move(reply));
        });
  }

  Platform platform() override {
    return Platform{runtime_, windows_, webviews_, events_, bridge_, os_};
  }

 private:
  GtkRuntime runtime_;
  GtkOs os_;
  GtkWindows windows_;
  GtkWebViews webviews_;
  GtkEvents events_;
  PageBridge bridge_;
};

}  // namespace

Result<std::unique_ptr<GtkBackend>> GtkBackend::create(const BackendConfig& config) {
  // GTK 4 can place windows and keep them on top only through X11.
  if (!g_getenv("GDK_BACKEND")) gdk_set_allowed_backends("x11");
  if (!g_get_prgname()) g_set_prgname(config.app_id.c_str());
  if (!gtk_init_check()) return error("cannot open the display");
  register_asset_scheme(webkit_web_context_get_default());
  std::unique_ptr<GtkBackend> backend =
      std::make_unique<Backend>(config, persistent_session(config.app_id));
  return backend;
}

}  // namespace qovi::platform::gtk
