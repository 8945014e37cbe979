#include "platform/gtk/gtk_backend.h"

#include <sys/stat.h>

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
#include "platform/gtk/private_folders.h"
#include "platform/gtk/secret_credentials.h"
#include "platform/gtk/software_gl.h"

namespace qovi::platform::gtk {

namespace {

// The session of own pages and ordinary tabs, kept under the XDG folders of the application.
// Its cache holds visited addresses with their form data: the folders are the user's alone.
GObjectPtr<WebKitNetworkSession> persistent_session(const std::string& app_id) {
  std::filesystem::path data = std::filesystem::path(g_get_user_data_dir()) / app_id / "webkit";
  std::filesystem::path cache = std::filesystem::path(g_get_user_cache_dir()) / app_id / "webkit";
  create_private_folders(data, 2);
  create_private_folders(cache, 2);
  return adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
}

SessionFactory session_factory(const std::string& app_id) {
  return [app_id](bool ephemeral) {
    return ephemeral ? adopt(webkit_network_session_new_ephemeral()) : persistent_session(app_id);
  };
}

class Backend final : public GtkBackend {
 public:
  explicit Backend(const BackendConfig& config)
      : os_(config.app_id),
        credentials_(config.app_id),
        windows_(runtime_),
        webviews_(runtime_, windows_, session_factory(config.app_id)),
        events_(runtime_, webviews_, config.permissions),
        bridge_(runtime_, webviews_, events_, config.permissions) {
    webviews_.set_message_sink(
        [this](const std::string& label, const std::string& message, ScriptReplyPtr reply) {
          bridge_.receive(label, message, std::move(reply));
        });
  }

  Platform platform() override {
    return Platform{runtime_, windows_, webviews_, events_, bridge_, os_, credentials_};
  }

 private:
  GtkRuntime runtime_;
  GtkOs os_;
  SecretCredentials credentials_;
  GtkWindows windows_;
  GtkWebViews webviews_;
  GtkEvents events_;
  PageBridge bridge_;
};

}  // namespace

Result<std::unique_ptr<GtkBackend>> GtkBackend::create(const BackendConfig& config) {
  // What the browser and its engine processes write (caches, local storage, data files) holds
  // what the user visited: nobody else may read it.
  ::umask(077);
  // GTK 4 can place windows and keep them on top only through X11.
  if (!g_getenv("GDK_BACKEND")) gdk_set_allowed_backends("x11");
  if (!g_get_prgname()) g_set_prgname(config.app_id.c_str());
  choose_renderers();
  if (!gtk_init_check()) return error("cannot open the display");
  register_asset_scheme(webkit_web_context_get_default());
  std::unique_ptr<GtkBackend> backend = std::make_unique<Backend>(config);
  return backend;
}

}  // namespace qovi::platform::gtk
