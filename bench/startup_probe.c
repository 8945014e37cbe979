// One timed start of a browser under X, for bench/startup_bench. It starts the command, watches
// the screen (pixels read back from the X server) for the window, the chrome colour and the page
// colour, optionally types an address, then reports the PSS and CPU of the whole process tree.
// It is a child subreaper, so processes the browser orphans stay in the tree it measures.
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Times are measured from just before the command is forked, and the polling loops share one
// deadline. main spawns the command, then polls for the window, the chrome colour and the page
// colour, with any address typed between the last two. After the settle pause, measure_tree adds
// up memory and CPU from /proc, and end_tree then kills what remains, so measuring has to come
// first. The result is one line of key=value pairs, where -1 marks a mapped, chrome or page stage
// that was not reached.
typedef struct {
  long chrome_rgb, page_rgb;  // -1 when not watched
  const char* type_text;      // typed into the address field, NULL for none
  int click_x, click_y;       // address field, relative to the window
  double settle, timeout;
  const char* log;
  char** cmd;
} Options;

// Position in root-window coordinates, because the pixels are read from the root window, and size
// without the window manager's frame.
typedef struct {
  Window win;
  int x, y, w, h;
} Target;

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void sleep_s(double s) {
  struct timespec ts = {(time_t)s, (long)((s - (time_t)s) * 1e9)};
  nanosleep(&ts, NULL);
}

static void usage(void) {
  fprintf(stderr,
          "usage: startup_probe [--chrome RRGGBB] [--page RRGGBB] [--type TEXT --click X,Y]\n"
          "                     [--settle S] [--timeout S] [--log FILE] -- command [args]\n");
  exit(2);
}

static Options parse(int argc, char** argv) {
  Options o = {-1, -1, NULL, 0, 0, 5.0, 40.0, "/dev/null", NULL};
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : NULL;
    if (strcmp(a, "--") == 0) {
      // argv ends with a NULL pointer, so this tail of it can go to execvp as it stands.
      o.cmd = argv + i + 1;
      break;
    }
    // Each option takes a value, so a missing one is refused here, before a branch below reads v.
    if (!v) usage();
    if (strcmp(a, "--chrome") == 0)
      o.chrome_rgb = strtol(v, NULL, 16);
    else if (strcmp(a, "--page") == 0)
      o.page_rgb = strtol(v, NULL, 16);
    else if (strcmp(a, "--type") == 0)
      o.type_text = v;
    else if (strcmp(a, "--click") == 0) {
      if (sscanf(v, "%d,%d", &o.click_x, &o.click_y) != 2) usage();
    } else if (strcmp(a, "--settle") == 0)
      o.settle = atof(v);
    else if (strcmp(a, "--timeout") == 0)
      o.timeout = atof(v);
    else if (strcmp(a, "--log") == 0)
      o.log = v;
    else
      usage();
    ++i;
  }
  if (!o.cmd || !o.cmd[0]) usage();
  return o;
}

static pid_t spawn(const Options* o) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(o->log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    // In its own process group, the command does not receive signals a terminal sends to the
    // probe's group, such as Ctrl-C.
    setpgid(0, 0);
    execvp(o->cmd[0], o->cmd);
    // Reached only if execvp failed. _exit leaves the stdio buffers inherited from the parent
    // unflushed.
    _exit(127);
  }
  return pid;
}

// The first viewable top-level client the window manager lists.
static int find_window(Display* d, Target* t) {
  Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = NULL;
  if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 1024, False, XA_WINDOW, &type, &format,
                         &n, &after, &data) != Success ||
      !data)
    return 0;
  int found = 0;
  for (unsigned long i = 0; i < n && !found; ++i) {
    // Xlib hands back 32-bit format properties as an array of longs, which is why the data can be
    // indexed as Window even where a long has 64 bits.
    Window w = ((Window*)data)[i];
    XWindowAttributes wa;
    if (!XGetWindowAttributes(d, w, &wa) || wa.map_state != IsViewable) continue;
    Window child;
    // The attributes give a position relative to the parent, which may be a window manager frame;
    // translating the origin gives the place on screen.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &t->x, &t->y, &child);
    t->win = w;
    t->w = wa.width;
    t->h = wa.height;
    found = 1;
  }
  XFree(data);
  return found;
}

// Pixels of one colour in a band of the window (rows y0..y0+rows), read from the root window.
static long count_colour(Display* d, const Target* t, int y0, int rows, long rgb) {
  int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  // Clip to the screen, since XGetImage raises an X error for a rectangle reaching outside it. A
  // window at x = -10 and 800 wide is read from 0 over 790 columns; a band starting above the
  // screen counts as 0.
  int x = t->x < 0 ? 0 : t->x, y = t->y + y0;
  int w = t->x + t->w > sw ? sw - x : t->x + t->w - x;
  int h = y + rows > sh ? sh - y : rows;
  if (w <= 0 || h <= 0 || y < 0) return 0;
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
  if (!img) return 0;
  long n = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if ((long)(XGetPixel(img, i, j) & 0xffffff) == rgb) ++n;
  XDestroyImage(img);
  return n;
}

// The colour at the middle of the window once it holds anything but black (nothing drawn yet).
static long first_frame_colour(Display* d, const Target* t, double until) {
  while (now() < until) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), t->x + t->w / 2, t->y + t->h / 2, 1, 1,
                            AllPlanes, ZPixmap);
    long rgb = img ? (long)(XGetPixel(img, 0, 0) & 0xffffff) : 0;
    if (img) XDestroyImage(img);
    if (rgb != 0) return rgb;
    sleep_s(0.005);
  }
  return 0;
}

// Asks for the equivalent of four full rows of the colour among the top 160, not necessarily
// adjacent: 4,000 pixels in a window 1,000 wide.
static int chrome_painted(Display* d, const Target* t, long rgb) {
  return count_colour(d, t, 0, 160, rgb) >= 4L * t->w;
}

// Half of a four-row band at 60% of the height must match. At 1,000 by 800, that is 2,000 of the
// 4,000 pixels in rows 480 to 483.
static int page_painted(Display* d, const Target* t, long rgb) {
  return count_colour(d, t, t->h * 6 / 10, 4, rgb) >= 2L * t->w;
}

static void run_xdotool(const char* const* args) {
  pid_t pid = fork();
  if (pid == 0) {
    execvp("xdotool", (char* const*)args);
    _exit(127);
  }
  waitpid(pid, NULL, 0);
}

// The click comes first because the typing command names no window: its text goes to whatever has
// the focus. Enter is left to press_enter so that main can take the time just before it.
static void type_address(const Options* o, const Target* t) {
  char win[32], x[16], y[16];
  snprintf(win, sizeof win, "%lu", (unsigned long)t->win);
  snprintf(x, sizeof x, "%d", o->click_x);
  snprintf(y, sizeof y, "%d", o->click_y);
  const char* click[] = {"xdotool", "mousemove", "--window", win, x, y, "click", "1", NULL};
  run_xdotool(click);
  sleep_s(0.2);
  const char* type[] = {"xdotool", "type", "--delay", "5", o->type_text, NULL};
  run_xdotool(type);
}

static void press_enter(void) {
  const char* enter[] = {"xdotool", "key", "Return", NULL};
  run_xdotool(enter);
}

typedef struct {
  long pss_kib, main_pss_kib, ticks;
  int procs;
} Tree;

// PSS divides each shared page among the processes mapping it, so values can be added over the
// tree. A process that has gone or cannot be read counts as 0.
static long pss_of(pid_t pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  long kib = 0;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "Pss: %ld kB", &kib) == 1) break;
  fclose(f);
  return kib;
}

// Parent and utime+stime+cutime+cstime of one process, from /proc/<pid>/stat.
static int stat_of(pid_t pid, pid_t* ppid, long* ticks) {
  char path[64], buf[1024];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  // The command name sits in parentheses and may itself contain spaces or parentheses, so the
  // fields are counted from the last closing one.
  char* p = strrchr(buf, ')');
  if (!p) return 0;
  long ut, st, cut, cst;
  int pp;
  if (sscanf(p + 2, "%*c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld %ld %ld", &pp, &ut, &st,
             &cut, &cst) != 5)
    return 0;
  *ppid = pp;
  *ticks = ut + st + cut + cst;
  return 1;
}

// Every descendant of this process: the browser, its web processes and any orphans.
static int descendants(pid_t* out, int cap) {
  enum { kMax = 32768 };
  static pid_t pids[kMax], parents[kMax];
  int n = 0;
  DIR* dir = opendir("/proc");
  struct dirent* e;
  while (dir && (e = readdir(dir)) && n < kMax) {
    pid_t pid = atoi(e->d_name);
    long ticks;
    // n advances only on success, so the parent slot of a failed read is reused and both arrays
    // stay aligned.
    if (pid > 0 && stat_of(pid, &parents[n], &ticks)) pids[n++] = pid;
  }
  if (dir) closedir(dir);
  int count = 0;
  out[count++] = getpid();
  // out is both result and queue: starting from this process, each entry's children are appended
  // and later visited in turn. The first entry is dropped at the end.
  for (int k = 0; k < count && count < cap; ++k)
    for (int i = 0; i < n && count < cap; ++i)
      if (parents[i] == out[k]) out[count++] = pids[i];
  for (int i = 1; i < count; ++i) out[i - 1] = out[i];
  return count - 1;
}

static Tree measure_tree(pid_t main_pid) {
  pid_t pids[4096];
  int n = descendants(pids, 4096);
  Tree t = {0, 0, 0, n};
  for (int i = 0; i < n; ++i) {
    pid_t pp;
    long ticks = 0;
    long pss = pss_of(pids[i]);
    // The ticks include children a process has already waited for, so finished helpers still
    // count, while live ones are added only through their own entry.
    if (stat_of(pids[i], &pp, &ticks)) t.ticks += ticks;
    t.pss_kib += pss;
    if (getenv("STARTUP_PROBE_VERBOSE")) {
      char path[64], comm[64] = "";
      snprintf(path, sizeof path, "/proc/%d/comm", pids[i]);
      FILE* f = fopen(path, "r");
      if (f && fgets(comm, sizeof comm, f)) comm[strcspn(comm, "\n")] = 0;
      if (f) fclose(f);
      fprintf(stderr, "  %d %-16s ppid %d cpu %.2f s pss %.1f MiB\n", pids[i], comm, pp,
              (double)ticks / sysconf(_SC_CLK_TCK), pss / 1024.0);
    }
    if (pids[i] == main_pid) t.main_pss_kib = pss;
  }
  return t;
}

// Allows about three seconds after SIGTERM, then sends SIGKILL in rounds, because a killed
// process's children are reparented here and may have started others. Reaping in each round
// matters: zombies stay listed in /proc and would keep the count above 0.
static void end_tree(pid_t main_pid) {
  kill(main_pid, SIGTERM);
  for (int i = 0; i < 30 && waitpid(main_pid, NULL, WNOHANG) == 0; ++i) sleep_s(0.1);
  pid_t pids[4096];
  for (int round = 0; round < 50; ++round) {
    int n = descendants(pids, 4096);
    if (n == 0) break;
    for (int i = 0; i < n; ++i) kill(pids[i], SIGKILL);
    sleep_s(0.05);
    while (waitpid(-1, NULL, WNOHANG) > 0) {
    }
  }
}

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "startup_probe: no X display\n");
    return 1;
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  double t0 = now(), deadline = t0 + o.timeout;
  pid_t pid = spawn(&o);
  Target t;
  // enter starts at t0, so without typed text the page time runs from the launch instead of from
  // the Enter key.
  double mapped = -1, chrome = -1, page = -1, enter = t0;
  while (now() < deadline && !find_window(d, &t)) sleep_s(0.005);
  long first = 0;
  if (now() < deadline) {
    mapped = now() - t0;
    first = first_frame_colour(d, &t, now() + 0.5);
  }
  while (o.chrome_rgb >= 0 && mapped >= 0 && now() < deadline) {
    // Looks the window up again since it may have moved or been resized; if none is found, t keeps
    // its last values.
    find_window(d, &t);
    if (chrome_painted(d, &t, o.chrome_rgb)) {
      chrome = now() - t0;
      break;
    }
    sleep_s(0.01);
  }
  // Typing waits until the chrome colour was seen; when none is watched, a mapped window is
  // enough.
  if (o.type_text && (chrome >= 0 || o.chrome_rgb < 0) && mapped >= 0) {
    type_address(&o, &t);
    enter = now();
    press_enter();
  }
  while (o.page_rgb >= 0 && mapped >= 0 && now() < deadline) {
    find_window(d, &t);
    if (page_painted(d, &t, o.page_rgb)) {
      page = now() - enter;
      break;
    }
    sleep_s(0.01);
  }
  sleep_s(o.settle);
  Tree tree = measure_tree(pid);
  end_tree(pid);
  printf(
      "mapped=%.3f chrome=%.3f enter=%.3f page=%.3f pss_mib=%.1f main_pss_mib=%.1f cpu_s=%.2f "
      "procs=%d first=%06lx\n",
      mapped, chrome, o.type_text ? enter - t0 : 0.0, page, tree.pss_kib / 1024.0,
      tree.main_pss_kib / 1024.0, (double)tree.ticks / sysconf(_SC_CLK_TCK), tree.procs, first);
  XCloseDisplay(d);
  // Exit status 3 means that a page colour was watched for but never seen.
  return page >= 0 || o.page_rgb < 0 ? 0 : 3;
}
