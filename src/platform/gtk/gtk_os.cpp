/*
 * Answers each query afresh from the environment, GLib or the X server; the one thing kept between
 * calls is the application id, which names the data folder. File actions turn GLib errors into a
 * returned Status. Revealing a file asks the file manager over D-Bus and falls back to opening the
 * parent folder, at once without a session bus, or later from the reply callback.
 */
#include "platform/gtk/gtk_os.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <X11/extensions/scrnsaver.h>
#include <gdk/x11/gdkx.h>
// Xlib defines Status as a macro; ours is a type.
#undef Status
#include <gio/gio.h>
#include <glib.h>

#include "platform/gtk/gobject_ptr.h"

namespace qovi::platform::gtk {

namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  // The XDG rules ignore empty and relative values.
  if (!value || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// Takes ownership of the error and frees it on return; a null error or message yields the generic
// text.
Error gerror_text(GError* raw) {
  GErrorPtr e(raw);
  return error(e && e->message ? e->message : "erreur inconnue");
}

Status open_folder_of(GFile* file) {
  // The root folder has no parent, so null is an expected result here.
  GObjectPtr<GFile> folder = adopt(g_file_get_parent(file));
  if (!folder) return error("dossier introuvable");
  GCharPtr uri(g_file_get_uri(folder.get()));
  GError* e = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &e)) return gerror_text(e);
  return {};
}

// The file manager did not answer: its folder opens instead.
void on_items_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  // Takes back the reference that reveal_file released into the call, so it is dropped on both
  // paths.
  GObjectPtr<GFile> file = adopt(static_cast<GFile*>(data));
  GError* e = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &e);
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  GErrorPtr dropped(e);
  (void)open_folder_of(file.get());
}

}  // namespace

GtkOs::GtkOs(std::string app_id) : app_id_(std::move(app_id)) {}

std::optional<std::filesystem::path> GtkOs::app_data_dir() const {
  // With app id "demo", XDG_DATA_HOME=/data gives /data/demo; if that is unset or relative,
  // HOME=/home/u gives /home/u/.local/share/demo.
  if (auto data = env_path("XDG_DATA_HOME")) return *data / app_id_;
  if (auto home = env_path("HOME")) return *home / ".local" / "share" / app_id_;
  return std::nullopt;
}

std::optional<std::filesystem::path> GtkOs::downloads_dir() const {
  // GLib owns this string, so it is copied and not freed; null means no such folder is configured.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    return std::filesystem::path(dir);
  }
  if (auto home = env_path("HOME")) return *home / "Downloads";
  return std::nullopt;
}

std::filesystem::path GtkOs::temp_dir() const {
  return std::filesystem::path(g_get_tmp_dir());
}

std::optional<std::string> GtkOs::env(const std::string& name) const {
  // Unlike env_path, a variable that is set but empty comes back as an empty string, not as
  // absent.
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

int64_t GtkOs::now_ms() const {
  using namespace std::chrono;
  // Wall-clock time since the Unix epoch: it can jump when the system clock is set.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The default application of the file's type gets the path as one argument: no shell between.
Status GtkOs::open_file(const std::filesystem::path& file) {
  GObjectPtr<GFile> target = adopt(g_file_new_for_path(file.c_str()));
  GError* e = nullptr;
  // A missing file already fails here, before an application is sought.
  GObjectPtr<GFileInfo> info = adopt(g_file_query_info(
      target.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, &e));
  if (!info) return gerror_text(e);
  const char* type = g_file_info_get_content_type(info.get());
  GObjectPtr<GAppInfo> app = adopt(g_app_info_get_default_for_type(type ? type : "", FALSE));
  if (!app) return error("aucune application ne sait ouvrir ce fichier");
  // A one-element list on the stack that borrows the file: target still owns the reference.
  GList files{target.get(), nullptr, nullptr};
  if (!g_app_info_launch(app.get(), &files, nullptr, &e)) return gerror_text(e);
  return {};
}

Status GtkOs::reveal_file(const std::filesystem::path& file) {
  struct stat st {};
  // Checked first because a failed D-Bus call shows up only after this method has returned.
  if (::stat(file.c_str(), &st) != 0) return error(std::strerror(errno));
  GObjectPtr<GFile> target = adopt(g_file_new_for_path(file.c_str()));
  GError* e = nullptr;
  GObjectPtr<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e));
  if (!bus) {
    GErrorPtr dropped(e);
    return open_folder_of(target.get());
  }
  GCharPtr uri(g_file_get_uri(target.get()));
  const char* uris[] = {uri.get(), nullptr};
  constexpr int kTimeoutMs = 5000;
  // Returns without waiting; release() hands the file's reference to on_items_shown, which also
  // runs on timeout, after five seconds.
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kTimeoutMs, nullptr, on_items_shown, target.release());
  return {};
}

uint32_t GtkOs::idle_ms() const {
  GdkDisplay* display = gdk_display_get_default();
  // Zero stands for "unknown" as well as "just active": callers cannot tell them apart.
  if (!display || !GDK_IS_X11_DISPLAY(display)) return 0;
  Display* x = gdk_x11_display_get_xdisplay(display);
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(x, &event_base, &error_base)) return 0;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return 0;
  uint32_t idle = 0;
  if (XScreenSaverQueryInfo(x, DefaultRootWindow(x), info))
    idle = static_cast<uint32_t>(info->idle);
  XFree(info);
  return idle;
}

}  // namespace qovi::platform::gtk
