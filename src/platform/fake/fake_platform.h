#pragma once
// An in-memory back end for unit tests of host logic. Single-threaded: posted jobs and tasks wait
// in queues until the test calls drain(). Every effect is recorded so tests assert outcomes.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qovi::platform::fake {

class FakeRuntime : public Runtime {
 public:
  void post_to_main(Job job) override { main_jobs_.push_back(std::move(job)); }
  void spawn_task(Job job) override { tasks_.push_back(std::move(job)); }
  void spawn_blocking(Job job) override { tasks_.push_back(std::move(job)); }
  // Kept, never run: such a thread loops for the whole run.
  Status start_thread(Job job) override {
    threads_.push_back(std::move(job));
    return {};
  }
  bool on_main_thread() const override { return true; }
  int run_loop() override;
  void exit(int status) override { exit_status_ = status; }

  // Runs queued jobs and tasks until none is left.
  void drain();
  std::optional<int> exit_status() const { return exit_status_; }
  size_t threads_started() const { return threads_.size(); }

 private:
  std::deque<Job> main_jobs_;
  std::deque<Job> tasks_;
  std::vector<Job> threads_;
  std::optional<int> exit_status_;
};

struct FakeWindow {
  WindowOptions options;
  double scale = 1.0;
  Size inner{};  // physical pixels
  Point position{};
  bool visible = true;
  bool focused = false;
  WindowEventHandler handler;
};

class FakeWebViews;

// What the windows and the events did, in order ("show navmenu", "emit * dis-refresh"), for
// tests of the order of steps.
using Journal = std::vector<std::string>;

class FakeWindows : public Windows {
 public:
  FakeWindows(FakeWebViews& webviews, Journal& journal);

  Status create(const WindowOptions& options) override;
  bool exists(const std::string& label) const override { return windows_.count(label) > 0; }
  std::vector<std::string> labels() const override;
  Result<Size> inner_size(const std::string& label) const override;
  Result<double> scale_factor(const std::string& label) const override;
  Result<Point> inner_position(const std::string& label) const override;
  Result<std::optional<Rect>> monitor(const std::string& label) const override;
  Status set_title(const std::string& label, const std::string& title) override;
  Status set_position(const std::string& label, Point position) override;
  Status set_inner_size(const std::string& label, LogicalSize size) override;
  Status show(const std::string& label) override;
  Status hide(const std::string& label) override;
  Result<bool> is_visible(const std::string& label) const override;
  Status focus(const std::string& label) override;
  Status minimize(const std::string& label) override;
  Status close(const std::string& label) override;
  bool is_focused(const std::string& label) const override;
  void set_event_handler(const std::string& label, WindowEventHandler handler) override;

  // Test controls.
  FakeWindow* find(const std::string& label);
  const FakeWindow* find(const std::string& label) const;
  // The monitor every window is on (physical pixels); none when it cannot be told.
  void set_monitor(std::optional<Rect> monitor) { monitor_ = monitor; }
  void fail_monitor_reads(bool fail) { fail_monitor_reads_ = fail; }
  void fail_position_reads(bool fail) { fail_position_reads_ = fail; }
  void fail_visibility_reads(bool fail) { fail_visibility_reads_ = fail; }
  // The web view that last got the focus with its window.
  const std::string& focused_view() const { return focused_view_; }
  // The scale new windows get, and changes of a live window's scale or physical size.
  void set_default_scale(double scale) { default_scale_ = scale; }
  void set_scale(const std::string& label, double scale);
  void set_physical_size(const std::string& label, Size size);
  void fail_size_reads(bool fail) { fail_size_reads_ = fail; }
  void fail_scale_reads(bool fail) { fail_scale_reads_ = fail; }
  void fail_next_create(std::string text) { fail_create_ = std::move(text); }
  // Sends an event to the window's handler, as the toolkit would.
  void send(const std::string& label, WindowEvent event);
  // The user closes the window: it and its web views go, then Destroyed is sent.
  void destroy(const std::string& label);

 private:
  void focus_single_view(const std::string& label);

  FakeWebViews& webviews_;
  Journal& journal_;
  std::map<std::string, FakeWindow> windows_;
  std::vector<std::string> order_;
  double default_scale_ = 1.0;
  bool fail_size_reads_ = false;
  bool fail_scale_reads_ = false;
  bool fail_monitor_reads_ = false;
  bool fail_position_reads_ = false;
  bool fail_visibility_reads_ = false;
  std::optional<Rect> monitor_ = Rect{0, 0, 1920, 1080};
  std::optional<std::string> fail_create_;
  std::string focused_view_;
};

struct FakeWebView {
  std::string window;
  WebViewOptions options;
  Rect bounds{};
  std::string url;                     // the committed address
  std::optional<std::string> pending;  // sent to, not committed (see hold_navigations)
  std::optional<std::string> first_referer;
  double zoom = 1.0;
  std::vector<std::string> navigations;
  std::vector<std::string> scripts;           // evaluated, in order
  std::vector<std::string> isolated_scripts;  // evaluated in the isolated world, in order
};

class FakeWebViews : public WebViews {
 public:
  Status add(const std::string& window_label, const WebViewOptions& options) override;
  bool exists(const std::string& label) const override { return views_.count(label) > 0; }
  std::vector<std::string> labels() const override { return order_; }
  Status set_bounds(const std::string& label, Rect bounds) override;
  Status set_position(const std::string& label, Point position) override;
  Status navigate(const std::string& label, const std::string& url,
                  const std::optional<std::string>& referer) override;
  Status evaluate(const std::string& label, const std::string& script) override;
  Status evaluate_isolated(const std::string& label, const std::string& script) override;
  Status set_zoom(const std::string& label, double factor) override;
  Status focus(const std::string& label) override;
  Result<std::string> url(const std::string& label) const override;
  Status close(const std::string& label) override;
  void set_download_route(DownloadRoute route) override { route_ = std::move(route); }
  void set_request_filter(const RequestFilter& filter) override {
    request_filter_ = filter;
    filter_set_before_views_ = views_.empty();
  }
  void set_request_filter_on(bool on) override {
    if (request_filter_) request_filter_->on = on;
  }

  // Test controls.
  // The filter the web processes would start with, and whether it came before any view.
  const std::optional<RequestFilter>& request_filter() const { return request_filter_; }
  bool filter_set_before_views() const { return filter_set_before_views_; }
  FakeWebView* find(const std::string& label);
  // The engine starts a download in the view: the destination chosen, or none when refused.
  // Its progress and end reach the hooks it started with, also after the view has closed.
  std::optional<std::filesystem::path> start_download(const std::string& label,
                                                      const DownloadRequest& request);
  void receive_download(uint64_t key, uint64_t received);
  void end_download(const DownloadEnd& end);
  void close_all_of(const std::string& window_label);
  // Filling views take their window's new size.
  void fit_window(const std::string& window_label, Size inner);
  // The views of one window.
  std::vector<std::string> labels_of(const std::string& window_label) const;
  void attach(const FakeWindows* windows) { windows_ = windows; }
  void fail_next_add(std::string text) { fail_add_ = std::move(text); }
  void fail_navigation(std::string text) { fail_navigate_ = std::move(text); }
  // While held, a navigation stays pending and url() keeps the committed address until
  // commit(); otherwise a navigation commits at once (no hook runs then).
  void hold_navigations(bool hold) { hold_navigations_ = hold; }
  // The engine commits the view's pending navigation: url() names it, then the view's Started
  // hook runs, as at the commit of a real load.
  Status commit(const std::string& label);
  // The view that was last given the keyboard focus.
  const std::string& focused() const { return focused_; }

 private:
  const FakeWindows* windows_ = nullptr;
  std::map<std::string, FakeWebView> views_;
  std::vector<std::string> order_;
  std::optional<std::string> fail_add_;
  std::optional<std::string> fail_navigate_;
  bool hold_navigations_ = false;
  DownloadRoute route_;
  std::optional<RequestFilter> request_filter_;
  bool filter_set_before_views_ = false;
  std::map<uint64_t, DownloadHooks> downloads_;
  std::string focused_;
};

struct EmittedEvent {
  std::string target;  // a label, or "*" for every own page
  std::string event;
  nlohmann::json payload;
};

class FakeEvents : public Events {
 public:
  explicit FakeEvents(Journal& journal) : journal_(journal) {}
  void emit_to(const std::string& label, const std::string& event,
               const nlohmann::json& payload) override {
    emitted_.push_back({label, event, payload});
    journal_.push_back("emit " + label + " " + event);
  }
  void emit_all(const std::string& event, const nlohmann::json& payload) override {
    emitted_.push_back({"*", event, payload});
    journal_.push_back("emit * " + event);
  }

  const std::vector<EmittedEvent>& all() const { return emitted_; }
  // Events sent to one target ("*" for those sent to all).
  std::vector<EmittedEvent> to(const std::string& target) const;
  void clear() { emitted_.clear(); }

 private:
  Journal& journal_;
  std::vector<EmittedEvent> emitted_;
};

// What a page would receive for one invocation.
struct FakeReply {
  bool done = false;
  bool rejected = false;
  int replies = 0;
  nlohmann::json value;
  std::string error;
};

class FakeBridge : public Bridge {
 public:
  void set_command_handler(CommandHandler handler) override { handler_ = std::move(handler); }

  // Invokes like a page served from the embedded assets would; the reply fills in when the
  // command answers (at once for main commands, after drain() for tasks).
  std::shared_ptr<FakeReply> invoke(const std::string& caller, const std::string& name,
                                    nlohmann::json args = nlohmann::json::object());

 private:
  CommandHandler handler_;
};

class FakeOs : public Os {
 public:
  std::optional<std::filesystem::path> app_data_dir() const override { return data_dir; }
  std::optional<std::filesystem::path> downloads_dir() const override { return downloads; }
  std::filesystem::path temp_dir() const override { return temp; }
  std::optional<std::string> env(const std::string& name) const override;
  int64_t now_ms() const override { return now; }
  Status open_file(const std::filesystem::path& file) override;
  Status reveal_file(const std::filesystem::path& file) override;
  uint32_t idle_ms() const override { return on_idle_query ? on_idle_query() : idle; }

  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> downloads;
  std::filesystem::path temp = std::filesystem::temp_directory_path();
  std::map<std::string, std::string> environment;
  int64_t now = 1'700'000'000'000;
  // Files handed to open_file and reveal_file, in order; a set text fails the next call.
  std::vector<std::filesystem::path> opened;
  std::vector<std::filesystem::path> revealed;
  std::optional<std::string> fail_file_action;
  uint32_t idle = 0;
  // When set, answers the idle queries in place of `idle` (a test's look between two steps).
  std::function<uint32_t()> on_idle_query;
};

// Secrets in memory. A set failure text fails every call until cleared.
class FakeCredentials : public Credentials {
 public:
  Result<std::optional<std::string>> read(const std::string& account) const override;
  Status write(const std::string& account, const std::string& secret) override;
  Status remove(const std::string& account) override;

  std::map<std::string, std::string> secrets;
  std::optional<std::string> fail_reads;
  std::optional<std::string> fail_writes;
  std::optional<std::string> fail_removes;
  // Accounts handed to remove, in order.
  std::vector<std::string> removed;
};

// The whole fake framework, wired together.
class FakePlatform {
 public:
  FakePlatform() : windows(webviews, journal), events(journal) {}
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  Platform platform() {
    return Platform{runtime, windows, webviews, events, bridge, os, credentials};
  }

  Journal journal;
  FakeRuntime runtime;
  FakeWebViews webviews;
  FakeWindows windows;
  FakeEvents events;
  FakeBridge bridge;
  FakeOs os;
  FakeCredentials credentials;
};

}  // namespace qovi::platform::fake
