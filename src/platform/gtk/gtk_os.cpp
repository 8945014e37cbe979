#include "platform/gtk/gtk_os.h"

#include <chrono>
#include <cstdlib>
#include <utility>

#include <X11/extensions/scrnsaver.h>
#include <gdk/x11/gdkx.h>
#include <glib.h>

namespace qovi::platform::gtk {

namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  // The XDG rules ignore empty and relative values.
  if (!value || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

GtkOs::GtkOs(std::string app_id) : app_id_(std::move(app_id)) {}

std::optional<std::filesystem::path> GtkOs::app_data_dir() const {
  if (auto data = env_path("XDG_DATA_HOME")) return *data / app_id_;
  if (auto home = env_path("HOME")) return *home / ".local" / "share" / app_id_;
  return std::nullopt;
}

std::optional<std::filesystem::path> GtkOs::downloads_dir() const {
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
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

int64_t GtkOs::now_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

uint32_t GtkOs::idle_ms() const {
  GdkDisplay* display = gdk_display_get_default();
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
