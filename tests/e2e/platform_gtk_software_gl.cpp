// Where GL exists only in software, GTK draws with cairo and the engine paints on the CPU.
#include <glib.h>

#include "platform/gtk/software_gl.h"
#include "platform_gtk_harness.h"

namespace qovi::e2e {
namespace {

using platform::gtk::choose_renderers;
using platform::gtk::only_software_gl;

TEST(SoftwareGl, XvfbOffersOnlySoftwareGl) {
  EXPECT_TRUE(only_software_gl());
}

TEST(SoftwareGl, RenderersAreChosenUnlessTheUserChoseThem) {
  struct Case {
    const char* user_gsk;
    const char* user_skia;
    const char* gsk;
    const char* skia;
  };
  const Case cases[] = {
      {nullptr, nullptr, "cairo", "1"},
      {"ngl", "0", "ngl", "0"},
  };
  for (const Case& c : cases) {
    g_unsetenv("GSK_RENDERER");
    g_unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
    if (c.user_gsk) g_setenv("GSK_RENDERER", c.user_gsk, TRUE);
    if (c.user_skia) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", c.user_skia, TRUE);
    choose_renderers();
    EXPECT_STREQ(g_getenv("GSK_RENDERER"), c.gsk);
    EXPECT_STREQ(g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), c.skia);
  }
}

}  // namespace
}  // namespace qovi::e2e
