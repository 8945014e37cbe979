#include "platform/gtk/software_gl.h"

#include <X11/Xlib.h>
#include <glib.h>

#include <memory>
#include <string_view>

namespace qovi::platform::gtk {
namespace {

using DisplayPtr = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

bool has_extension(Display* display, const char* name) {
  int opcode = 0;
  int event = 0;
  int error = 0;
  return XQueryExtension(display, name, &opcode, &event, &error) != 0;
}

}  // namespace

bool only_software_gl() {
  const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced && !std::string_view(forced).empty() && std::string_view(forced) != "0") return true;
  const char* backend = g_getenv("GDK_BACKEND");
  if (backend && std::string_view(backend) != "x11") return false;  // GTK picks for itself
  DisplayPtr display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display) return false;
  // Mesa's drivers reach the GPU through DRI3; NVIDIA's own driver brings its GLX.
  return !has_extension(display.get(), "DRI3") && !has_extension(display.get(), "NV-GLX");
}

void choose_renderers() {
  if (!only_software_gl()) return;
  // A renderer the user set stays; the web processes inherit the engine's setting.
  g_setenv("GSK_RENDERER", "cairo", /*overwrite=*/FALSE);
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", /*overwrite=*/FALSE);
}

}  // namespace qovi::platform::gtk
