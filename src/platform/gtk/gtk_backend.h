#pragma once
// The real back end: GTK 4, WebKitGTK 6.0, GLib and X11. Only this folder touches them.
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/result.h"

namespace qovi::platform::gtk {

struct BackendConfig {
  std::string app_id;  // also the name of the data folder
  PermissionSet permissions;
};

class GtkBackend {
 public:
  // Initialises GTK on the calling thread, which becomes the main thread. Fails without a display.
  static Result<std::unique_ptr<GtkBackend>> create(const BackendConfig& config);
  virtual ~GtkBackend() = default;
  virtual Platform platform() = 0;
};

}  // namespace qovi::platform::gtk
