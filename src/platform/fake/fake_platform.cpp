/*
 * Stands in for the platform in memory: windows, web views, downloads, invocations, file actions
 * and secrets are plain records that a caller can inspect, steer and make fail. Windows and web
 * views work as a pair: resizing a window refits the views that fill it, and destroying one closes
 * its views. Some armed failures are used up by the call they fail, others stay until switched
 * off. Hooks and handlers run synchronously inside the call that triggers them, so state is mostly
 * settled before they are called.
 */
#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cmath>

namespace qovi::platform::fake {
namespace {

Error no_window(const std::string& label) {
  return error("no window labelled " + label);
}
Error no_webview(const std::string& label) {
  return error("no web view labelled " + label);
}

// Rounds to the nearest pixel, halves away from zero: 101 logical at scale 1.5 is 151.5, stored as
// 152.
int64_t to_physical(double logical, double scale) {
  return static_cast<int64_t>(std::llround(logical * scale));
}

// Shares ownership of the reply with whoever invoked, so a handler may keep the resolver and
// answer after invoke has returned.
class FakeResolver : public Resolver {
 public:
  explicit FakeResolver(std::shared_ptr<FakeReply> reply) : reply_(std::move(reply)) {}
  void resolve(nlohmann::json value) override {
    // Each attempt is counted, so a second reply shows as replies == 2 while the first one's
    // outcome stands.
    if (++reply_->replies > 1) return;
    reply_->done = true;
    reply_->value = std::move(value);
  }
  void reject(std::string text) override {
    if (++reply_->replies > 1) return;
    reply_->done = true;
    reply_->rejected = true;
    reply_->error = std::move(text);
  }

 private:
  std::shared_ptr<FakeReply> reply_;
};

}  // namespace

// ---- runtime

int FakeRuntime::run_loop() {
  // An exit status set by a job does not cut the loop short: it is read once both queues are
  // empty.
  drain();
  return exit_status_.value_or(0);
}

// The queue is chosen afresh before each job, and main jobs go first. With tasks A and B queued, a
// main job M posted by A runs before B. A job that keeps posting another keeps this from
// returning.
void FakeRuntime::drain() {
  while (!main_jobs_.empty() || !tasks_.empty()) {
    std::deque<Job>& queue = main_jobs_.empty() ? tasks_ : main_jobs_;
    Job job = std::move(queue.front());
    // Off the queue before it runs: a job may post more or call drain itself, and must not be
    // found there again.
    queue.pop_front();
    job();
  }
}

// ---- windows

FakeWindows::FakeWindows(FakeWebViews& webviews, Journal& journal)
    : webviews_(webviews), journal_(journal) {
  // Gives the web views their way back to the windows, which add needs to size a view that fills
  // its window.
  webviews_.attach(this);
}

Status FakeWindows::create(const WindowOptions& options) {
  if (fail_create_) {
    // Used up by this call: nothing is created, and a retry with the same options can succeed.
    std::string text = std::move(*fail_create_);
    fail_create_.reset();
    return error(text);
  }
  if (exists(options.label)) return error("a window labelled " + options.label + " exists");
  FakeWindow w;
  w.options = options;
  w.scale = default_scale_;
  w.inner = {to_physical(options.inner_size.width, w.scale),
             to_physical(options.inner_size.height, w.scale)};
  w.visible = options.visible;
  // A window created hidden starts unfocused, even when the options ask for focus.
  w.focused = options.visible && options.focused;
  windows_.emplace(options.label, std::move(w));
  // Keeps creation order for labels. A label must be in windows_ and order_ alike, so destroy
  // takes it out of both.
  order_.push_back(options.label);
  journal_.push_back("create " + options.label + (options.visible ? " shown" : " hidden"));
  return {};
}

std::vector<std::string> FakeWindows::labels() const {
  return order_;
}

FakeWindow* FakeWindows::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

const FakeWindow* FakeWindows::find(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

Result<Size> FakeWindows::inner_size(const std::string& label) const {
  auto it = windows_.find(label);
  if (it == windows_.end()) return no_window(label);
  // Checked after the label, so an unknown window is still reported as such. Unlike create's
  // failure, this one is not used up by the read.
  if (fail_size_reads_) return error("size unavailable");
  return it->second.inner;
}

Result<double> FakeWindows::scale_factor(const std::string& label) const {
  auto it = windows_.find(label);
  if (it == windows_.end()) return no_window(label);
  if (fail_scale_reads_) return error("scale unavailable");
  return it->second.scale;
}

Result<Point> FakeWindows::inner_position(const std::string& label) const {
  auto it = windows_.find(label);
  if (it == windows_.end()) return no_window(label);
  if (fail_position_reads_) return error("position unavailable");
  return it->second.position;
}

Result<std::optional<Rect>> FakeWindows::monitor(const std::string& label) const {
  if (!exists(label)) return no_window(label);
  if (fail_monitor_reads_) return error("monitor unavailable");
  // One monitor serves every window. An empty monitor_ is a success that holds none, distinct from
  // the error above.
  return monitor_;
}

Status FakeWindows::set_title(const std::string& label, const std::string& title) {
  FakeWindow* w = find(label);
  if (!w) return no_window(label);
  w->options.title = title;
  return {};
}

Status FakeWindows::set_position(const std::string& label, Point position) {
  FakeWindow* w = find(label);
  if (!w) return no_window(label);
  w->position = position;
  journal_.push_back("position " + label + " " + std::to_string(position.x) + "," +
                     std::to_string(position.y));
  return {};
}

Status FakeWindows::set_inner_size(const std::string& label, LogicalSize size) {
  FakeWindow* w = find(label);
  if (!w) return no_window(label);
  // Converted at the window's own scale: 800 x 600 at 1.5 becomes 1200 x 900, and the views that
  // fill the window get those same pixels.
  w->inner = {to_physical(size.width, w->scale), to_physical(size.height, w->scale)};
  webviews_.fit_window(label, w->inner);
  return {};
}

Status FakeWindows::show(const std::string& label) {
  FakeWindow* w = find(label);
  if (!w) return no_window(label);
  w->visible = true;
  journal_.push_back("show " + label);
  // Showing may move the focused view, but the window's own focused flag is left as it was.
  focus_single_view(label);
  return {};
}

Status FakeWindows::hide(const std::string& label) {
  FakeWindow* w = find(label);
  if (!w) return no_window(label);
  w->visible = false;
  w->focused = false;
  journal_.push_back("hide " + label);
  return {};
}

Result<bool> FakeWindows::is_visible(const std::string& label) const {
  const FakeWindow* w = find(label);
  if (!w) return no_window(label);
  if (fail_visibility_reads_) return error("visibility unavailable");
  return w->visible;
}

Status FakeWindows::focus(const std::string& label) {
  FakeWindow* w = find(label);
  if (!w) return no_window(label);
  // Cleared on every window first, so exactly one is focused afterwards.
  for (auto& [name, other] : windows_) other.focused = false;
  w->focused = true;
  journal_.push_back("focus " + label);
  focus_single_view(label);
  return {};
}

// Moves view focus only when the window's sole view fills it. With two views, or one that has its
// own bounds, focused_view_ stays as it was. The find cannot come back null, since labels_of lists
// only views that exist.
void FakeWindows::focus_single_view(const std::string& label) {
  std::vector<std::string> views = webviews_.labels_of(label);
  if (views.size() == 1 && webviews_.find(views.front())->options.fill_window) {
    focused_view_ = views.front();
  }
}

Status FakeWindows::minimize(const std::string& label) {
  if (!exists(label)) return no_window(label);
  // Only the journal shows it: visibility, focus and size do not change.
  journal_.push_back("minimize " + label);
  return {};
}

Status FakeWindows::close(const std::string& label) {
  if (!exists(label)) return no_window(label);
  destroy(label);
  return {};
}

bool FakeWindows::is_focused(const std::string& label) const {
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.focused;
}

void FakeWindows::set_event_handler(const std::string& label, WindowEventHandler handler) {
  if (FakeWindow* w = find(label)) w->handler = std::move(handler);
}

// Changes the factor alone: inner keeps its pixels, and the next set_inner_size converts at the
// new scale.
void FakeWindows::set_scale(const std::string& label, double scale) {
  if (FakeWindow* w = find(label)) w->scale = scale;
}

void FakeWindows::set_physical_size(const std::string& label, Size size) {
  if (FakeWindow* w = find(label)) {
    w->inner = size;
    webviews_.fit_window(label, size);
  }
}

void FakeWindows::send(const std::string& label, WindowEvent event) {
  FakeWindow* w = find(label);
  if (w && w->handler) {
    WindowEventHandler handler = w->handler;  // the handler may close the window
    handler(event);
  }
}

void FakeWindows::destroy(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // Taken out before the record is erased, because the handler is called last. By then the window
  // and its views are gone, so a handler that looks the label up finds nothing and may create it
  // again.
  WindowEventHandler handler = std::move(it->second.handler);
  windows_.erase(it);
  order_.erase(std::remove(order_.begin(), order_.end(), label), order_.end());
  webviews_.close_all_of(label);
  if (handler) handler(WindowEvent::Destroyed);
}

// ---- web views

std::optional<std::filesystem::path> FakeWebViews::start_download(const std::string& label,
                                                                  const DownloadRequest& request) {
  FakeWebView* view = find(label);
  if (!view) return std::nullopt;
  // A copy, since the request hook may close the view that holds the original.
  DownloadHooks hooks = view->options.hooks.download;
  // The view's own request hook wins. Without one, route_ decides alone, and such a download
  // reports neither progress nor its end.
  if (!hooks.request) {
    if (!route_) return std::nullopt;
    hooks = DownloadHooks{route_, nullptr, nullptr};
  }
  std::optional<std::filesystem::path> destination = hooks.request(request);
  // Filed by key, apart from the view, so progress and the end still arrive after the view closes.
  // A declined download leaves no record.
  if (destination) downloads_[request.key] = std::move(hooks);
  return destination;
}

void FakeWebViews::receive_download(uint64_t key, uint64_t received) {
  auto it = downloads_.find(key);
  if (it != downloads_.end() && it->second.received) it->second.received(key, received);
}

void FakeWebViews::end_download(const DownloadEnd& end) {
  auto it = downloads_.find(end.key);
  if (it == downloads_.end()) return;
  // Moved out and erased before the call: the download is already over when the hook runs, and a
  // second end for the key is ignored.
  DownloadHooks hooks = std::move(it->second);
  downloads_.erase(it);
  if (hooks.end) hooks.end(end);
}

Status FakeWebViews::add(const std::string& window_label, const WebViewOptions& options) {
  if (fail_add_) {
    std::string text = std::move(*fail_add_);
    fail_add_.reset();
    return error(text);
  }
  // Labels are unique across all windows, not within each one.
  if (exists(options.label))
    return error("a webview with label `" + options.label + "` already exists");
  FakeWebView v;
  v.window = window_label;
  v.options = options;
  v.bounds = options.bounds;
  // A view that fills its window ignores the bounds asked for. If the window's size cannot be
  // read, because the label is unknown or size reads fail, it gets an empty rectangle and is still
  // added.
  if (options.fill_window && windows_) {
    auto inner = windows_->inner_size(window_label);
    v.bounds = inner ? Rect{0, 0, inner->width, inner->height} : Rect{};
  }
  v.url = options.page.empty() ? options.url : "qovi://app/" + options.page;
  views_.emplace(options.label, std::move(v));
  order_.push_back(options.label);
  return {};
}

FakeWebView* FakeWebViews::find(const std::string& label) {
  auto it = views_.find(label);
  return it == views_.end() ? nullptr : &it->second;
}

Status FakeWebViews::set_bounds(const std::string& label, Rect bounds) {
  FakeWebView* v = find(label);
  if (!v) return no_webview(label);
  v->bounds = bounds;
  return {};
}

Status FakeWebViews::set_position(const std::string& label, Point position) {
  FakeWebView* v = find(label);
  if (!v) return no_webview(label);
  v->bounds.x = position.x;
  v->bounds.y = position.y;
  return {};
}

Status FakeWebViews::navigate(const std::string& label, const std::string& url,
                              const std::optional<std::string>& referer) {
  FakeWebView* v = find(label);
  if (!v) return no_webview(label);
  if (fail_navigate_) return error(*fail_navigate_);
  // Tested before the push below, so only the first accepted navigation can set it. If that one
  // had no referer, a later one's is not recorded.
  if (v->navigations.empty() && referer) v->first_referer = referer;
  v->navigations.push_back(url);
  if (hold_navigations_) {
    // The view keeps showing its old URL until commit. A second held navigation replaces the
    // first, though navigations lists both.
    v->pending = url;
  } else {
    v->url = url;
  }
  return {};
}

Status FakeWebViews::commit(const std::string& label) {
  FakeWebView* v = find(label);
  if (!v) return no_webview(label);
  if (!v->pending) return error("no pending navigation in `" + label + "`");
  v->url = std::move(*v->pending);
  // A moved-from optional still holds a value, so without the reset a second commit would pass the
  // check above.
  v->pending.reset();
  // Copies: the hook may close the view.
  auto started = v->options.hooks.page_load;
  std::string url = v->url;
  // Called after the URL has changed, so a hook that asks for it reads the new one. Navigations
  // that are not held reach no hook.
  if (started) started(LoadEvent::Started, url);
  return {};
}

Status FakeWebViews::evaluate(const std::string& label, const std::string& script) {
  FakeWebView* v = find(label);
  if (!v) return no_webview(label);
  v->scripts.push_back(script);
  return {};
}

Status FakeWebViews::evaluate_isolated(const std::string& label, const std::string& script) {
  FakeWebView* v = find(label);
  if (!v) return no_webview(label);
  // Kept apart from scripts, so a caller can tell which way a script was run.
  v->isolated_scripts.push_back(script);
  return {};
}

Status FakeWebViews::set_zoom(const std::string& label, double factor) {
  FakeWebView* v = find(label);
  if (!v) return no_webview(label);
  v->zoom = factor;
  return {};
}

Status FakeWebViews::focus(const std::string& label) {
  if (!exists(label)) return no_webview(label);
  focused_ = label;
  return {};
}

Result<std::string> FakeWebViews::url(const std::string& label) const {
  auto it = views_.find(label);
  if (it == views_.end()) return no_webview(label);
  return it->second.url;
}

Status FakeWebViews::close(const std::string& label) {
  if (!exists(label)) return no_webview(label);
  // Downloads the view started stay in downloads_ and can still be ended.
  views_.erase(label);
  order_.erase(std::remove(order_.begin(), order_.end(), label), order_.end());
  return {};
}

void FakeWebViews::fit_window(const std::string& window_label, Size inner) {
  for (auto& [label, view] : views_) {
    if (view.window == window_label && view.options.fill_window) {
      view.bounds = {0, 0, inner.width, inner.height};
    }
  }
}

std::vector<std::string> FakeWebViews::labels_of(const std::string& window_label) const {
  std::vector<std::string> out;
  for (const std::string& label : order_) {
    // Walking order_ yields the views in the order they were added. The at relies on add and close
    // keeping order_ and views_ in step.
    if (views_.at(label).window == window_label) out.push_back(label);
  }
  return out;
}

void FakeWebViews::close_all_of(const std::string& window_label) {
  // Collected first, because close erases from views_ and would invalidate the iterator of a loop
  // over it.
  std::vector<std::string> doomed;
  for (const auto& [label, view] : views_) {
    if (view.window == window_label) doomed.push_back(label);
  }
  for (const auto& label : doomed) (void)close(label);
}

// ---- events, bridge, os

std::vector<EmittedEvent> FakeEvents::to(const std::string& target) const {
  std::vector<EmittedEvent> out;
  std::copy_if(emitted_.begin(), emitted_.end(), std::back_inserter(out),
               [&](const EmittedEvent& e) { return e.target == target; });
  return out;
}

std::shared_ptr<FakeReply> FakeBridge::invoke(const std::string& caller, const std::string& name,
                                              nlohmann::json args) {
  auto reply = std::make_shared<FakeReply>();
  auto resolver = std::make_shared<FakeResolver>(reply);
  // With no handler set, every name counts as unknown.
  bool known = handler_ && handler_(Invocation{name, std::move(args), caller, resolver});
  // Should the handler have answered and still returned false, this rejection only raises the
  // count; the first answer stays.
  if (!known) resolver->reject("Command " + name + " not found");
  return reply;
}

namespace {
// The failure is shared by opening and revealing: whichever comes first uses it up, and the file
// it failed on is not logged.
Status record_file_action(std::optional<std::string>& fail, std::vector<std::filesystem::path>& log,
                          const std::filesystem::path& file) {
  if (fail) {
    std::string text = std::move(*fail);
    fail.reset();
    return error(text);
  }
  log.push_back(file);
  return {};
}
}  // namespace

Status FakeOs::open_file(const std::filesystem::path& file) {
  return record_file_action(fail_file_action, opened, file);
}

Status FakeOs::reveal_file(const std::filesystem::path& file) {
  return record_file_action(fail_file_action, revealed, file);
}

std::optional<std::string> FakeOs::env(const std::string& name) const {
  // Reads the environment map, not the process's variables, so a name not put there is unset.
  auto it = environment.find(name);
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

}  // namespace qovi::platform::fake

namespace qovi::platform::fake {

Result<std::optional<std::string>> FakeCredentials::read(const std::string& account) const {
  if (fail_reads) return error(*fail_reads);
  auto it = secrets.find(account);
  // No secret is a success holding none, so callers can tell it from a failed read.
  if (it == secrets.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Status FakeCredentials::write(const std::string& account, const std::string& secret) {
  // A failed write leaves the earlier secret in place, and later writes fail too while fail_writes
  // is set.
  if (fail_writes) return error(*fail_writes);
  secrets[account] = secret;
  return {};
}

Status FakeCredentials::remove(const std::string& account) {
  // Recorded before the failure check, so attempts that fail are listed too, as are those for
  // accounts without a secret.
  removed.push_back(account);
  if (fail_removes) return error(*fail_removes);
  secrets.erase(account);
  return {};
}

}  // namespace qovi::platform::fake
