// The program's first start on a fresh profile, as a user meets it: a click into the address
// field as soon as the toolbar shows, and typing at once. Whatever the chrome page is still doing
// then (its first reports, the window gaining the focus), the typed address must load, each time.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/loopback_server.h"

namespace qovi::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Ten times over, starts the browser as a child process on a new profile and drives it from
// outside, finding its window by title with xdotool and reading its pixels with import.
// Screenshots are taken until the address field is recognised by its colours; then the field is
// clicked, an address typed and Return pressed. Success is judged at the loopback server, which
// must have received that run's own address. The program path has to be set before the tests run,
// as the test stops at once when it is empty.
std::string g_program;  // the browser, given on the command line

std::string out_dir() {
  const char* dir = std::getenv("QOVI_E2E_OUT");
  return dir ? dir : "/tmp";
}

// Appends by byte count, so the zero bytes of a binary image survive. A command that cannot be
// started and one that prints nothing both give an empty string, and the exit status is dropped.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// A fresh profile, but onboarded: the welcome window would take the focus from the browser window.
fs::path fresh_profile(int run) {
  // The process id keeps simultaneous test programs apart, and the run number keeps this program's
  // ten profiles apart.
  fs::path dir = fs::temp_directory_path() /
                 ("qovi-first-start-" + std::to_string(::getpid()) + "-" + std::to_string(run));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  // Sits under "data" because start_program points XDG_DATA_HOME there.
  fs::path app = dir / "data" / "fr.qovi.browser";
  ::mkdir(app.c_str(), 0700);
  std::ofstream(app / "onboarded") << "1";
  // Cached lists, so that the start fetches nothing from the internet.
  fs::create_directories(app / "adblock");
  fs::create_directories(app / "kidfilter");
  std::ofstream(app / "adblock" / "easylist.txt") << "! liste de test\n";
  for (const char* list : {"porn.txt", "violence.txt", "gambling.txt"}) {
    std::ofstream(app / "kidfilter" / list) << "# liste de test\n";
  }
  return dir;
}

pid_t start_program(const fs::path& profile) {
  pid_t pid = ::fork();
  // The parent leaves here with the child's pid. The child goes on to set its environment and
  // become the browser; if that fails it exits with 127, without running the exit handlers it
  // inherited from the test program.
  if (pid != 0) return pid;
  ::setenv("HOME", profile.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (profile / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (profile / "config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (profile / "cache").c_str(), 1);
  std::freopen((profile / "stderr.txt").c_str(), "w", stderr);
  ::execl(g_program.c_str(), g_program.c_str(), nullptr);
  ::_exit(127);
}

std::optional<std::string> browser_window() {
  auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    std::string id = output_of("xdotool search --onlyvisible --name '^QOVI Browser$' 2>/dev/null");
    // xdotool prints one id per line; the first is taken when several windows match.
    if (!id.empty()) return id.substr(0, id.find('\n'));
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

struct Image {
  int width = 0;
  int height = 0;
  std::string rgb;
  // Pixels are stored row by row, three bytes each: in an image 400 wide, (10, 2) starts at byte 3
  // * (2 * 400 + 10) = 2430. Nothing checks x and y, so the caller must keep them inside the
  // image.
  bool is(int x, int y, uint32_t colour) const {
    const auto* p =
        reinterpret_cast<const unsigned char*>(rgb.data()) +
        3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
    // Allows two steps either way per channel: for 0x1a1240, whose red is 26, reds from 24 to 28
    // match.
    auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    return near(p[0], int(colour >> 16)) && near(p[1], int((colour >> 8) & 0xff)) &&
           near(p[2], int(colour & 0xff));
  }
};

Image capture(const std::string& window) {
  std::string ppm = output_of("import -window " + window + " -depth 8 ppm:- 2>/dev/null");
  Image image;
  int max = 0, used = 0;
  // %n stores how many characters the header took but does not count as a conversion, so a full
  // header gives 3. A failed capture gives an empty image, in which drawn_field finds nothing, and
  // the caller tries again.
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &max, &used) != 3) {
    return {};
  }
  // One whitespace byte separates the header from the pixels, hence the + 1.
  image.rgb = ppm.substr(static_cast<size_t>(used) + 1);
  if (image.rgb.size() < size_t(3) * image.width * image.height) return {};
  return image;
}

// The field drawn in the toolbar: a long run of the field's colour between toolbar pixels (the
// default theme). Its centre, in window coordinates.
std::optional<std::pair<int, int>> drawn_field(const Image& image) {
  constexpr uint32_t kField = 0x1a1240, kToolbar = 0x322763;
  for (int y = 40; y < std::min(image.height, 88); ++y) {
    for (int x = 1; x < image.width; ++x) {
      if (!image.is(x, y, kField) || !image.is(x - 1, y, kToolbar)) continue;
      int end = x;
      while (end < image.width && image.is(end, y, kField)) ++end;
      // Both ends must touch the toolbar's colour and the run must be at least 150 pixels: a run
      // from x = 300 to end = 900 is 600 long and gives the centre 600.
      if (end - x >= 150 && end < image.width && image.is(end, y, kToolbar)) {
        return std::pair{(x + end) / 2, y};
      }
      // The pixel at end is not of the field's colour or lies past the row, so the search can
      // resume just after it.
      x = end;
    }
  }
  return std::nullopt;
}

TEST(FirstStart, AddressTypedAsSoonAsTheToolbarShowsLoadsEveryTime) {
  ASSERT_FALSE(g_program.empty()) << "usage: first_start_e2e_tests <qovi-browser>";
  LoopbackServer server(std::map<std::string, std::string>{
      {"/t.html", "<!doctype html><title>tapé</title><p>arrivé</p>"}});
  for (int run = 1; run <= 10; ++run) {
    fs::path profile = fresh_profile(run);
    pid_t pid = start_program(profile);
    auto window = browser_window();
    ASSERT_TRUE(window) << "run " << run << ": no browser window";
    std::optional<std::pair<int, int>> field;
    auto end = std::chrono::steady_clock::now() + 30s;
    while (!field && std::chrono::steady_clock::now() < end) field = drawn_field(capture(*window));
    ASSERT_TRUE(field) << "run " << run << ": the toolbar never showed";

    // The server is shared by the ten runs, so the run number in the query keeps an earlier
    // request from counting for this one.
    const std::string target = "/t.html?run=" + std::to_string(run);
    std::string keys = "xdotool mousemove --window " + *window + " " +
                       std::to_string(field->first) + " " + std::to_string(field->second) +
                       " click 1 type --delay 12 '" + server.url(target) + "'";
    // Return is pressed only if xdotool managed the click and the typing.
    EXPECT_EQ(std::system((keys + " && xdotool key Return").c_str()), 0);
    bool loaded = false;
    auto wait = std::chrono::steady_clock::now() + 15s;
    while (!loaded && std::chrono::steady_clock::now() < wait) {
      loaded = server.request_for(target).has_value();
      std::this_thread::sleep_for(50ms);
    }
    // Taken while the browser is still running, and saved outside the profile, which is deleted at
    // the end of the run.
    if (!loaded) {
      std::system(("import -window " + *window + " " + out_dir() + "/first-start-" +
                   std::to_string(run) + ".png")
                      .c_str());
    }
    std::string seen;
    for (const auto& r : server.requests()) seen += " " + r.target;
    EXPECT_TRUE(loaded) << "run " << run
                        << ": the typed address did not load; the server saw:" << seen;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    fs::remove_all(profile);
  }
}

}  // namespace
}  // namespace qovi::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already removed its own flags from argv, so the first argument left is the
  // program's path.
  if (argc > 1) qovi::e2e::g_program = argv[1];
  return RUN_ALL_TESTS();
}
