// A window and a web view show the colour they were given until their content paints.
#include <cstdio>

#include "platform_gtk_harness.h"

namespace qovi::e2e {
namespace {

// Judges colours by what reaches the screen, not by what the platform layer reports. A point
// inside a window is shifted by the window's inner position, that one pixel is read back from the
// X server, and its text is compared with the expected colour. The tests poll this, since painting
// follows creation with some delay.
const std::map<std::string, std::string> kPages = {
    {"/plain.html", "<!doctype html><title>plain</title><p>sans fond</p>"},
};

// The colour of one screen pixel as "#rrggbb", read back from the X server.
std::string screen_pixel(Point at) {
  std::string command = "import -window root -crop 1x1+" + std::to_string(at.x) + "+" +
                        std::to_string(at.y) + " -depth 8 txt:- 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  pclose(pipe);
  // The listing opens with a comment line that also starts with '#', so the last '#' is the
  // pixel's. Seven characters make "#RRGGBB".
  auto hash = text.rfind('#');
  return hash == std::string::npos ? "" : text.substr(hash, 7);
}

// Compares text exactly, so callers write the capitals that import prints, even where the option
// was given in small letters.
bool shows(const std::string& window, Point offset, const std::string& colour) {
  auto at = backend().windows.inner_position(window);
  return at && screen_pixel({at->x + offset.x, at->y + offset.y}) == colour;
}

TEST(GtkBackground, WindowShowsItsColourWhereNothingPainted) {
  platform::Platform& p = backend();
  platform::WindowOptions options = window_options("qwin-1", 400, 300);
  options.background = "#0e1014";
  ASSERT_TRUE(p.windows.create(options));
  EXPECT_TRUE(wait_until(
      [&] {
        return shows("qwin-1", {200, 150}, "#0E1014");
      },
      std::chrono::seconds(20)));
  ASSERT_TRUE(p.windows.close("qwin-1"));
}

TEST(GtkBackground, ViewShowsItsColourUnderAPageWithoutBackground) {
  LoopbackServer server{kPages};
  platform::Platform& p = backend();
  ASSERT_TRUE(p.windows.create(window_options("qwin-1", 400, 300)));
  LoadLog coloured_load;
  LoadLog plain_load;
  // The two views split the 400-pixel window at x = 200, so the samples at x = 100 and x = 300
  // fall in the middle of each.
  platform::WebViewOptions coloured =
      tab_view("content-1-0", server.url("/plain.html"), {0, 0, 200, 300});
  coloured.background = "#f4f5fb";
  coloured.hooks.page_load = coloured_load.hook();
  platform::WebViewOptions plain =
      tab_view("content-1-1", server.url("/plain.html"), {200, 0, 200, 300});
  plain.hooks.page_load = plain_load.hook();
  ASSERT_TRUE(p.webviews.add("qwin-1", coloured));
  ASSERT_TRUE(p.webviews.add("qwin-1", plain));
  // Sampling waits for both loads, so the pixels belong to the finished pages.
  ASSERT_TRUE(wait_until([&] {
    return coloured_load.finished(server.url("/plain.html")) &&
           plain_load.finished(server.url("/plain.html"));
  }));
  EXPECT_TRUE(wait_until(
      [&] {
        return shows("qwin-1", {100, 250}, "#F4F5FB");
      },
      std::chrono::seconds(20)));
  // Without a colour the engine keeps its own white.
  EXPECT_TRUE(wait_until(
      [&] {
        return shows("qwin-1", {300, 250}, "#FFFFFF");
      },
      std::chrono::seconds(20)));
  ASSERT_TRUE(p.windows.close("qwin-1"));
}

}  // namespace
}  // namespace qovi::e2e
