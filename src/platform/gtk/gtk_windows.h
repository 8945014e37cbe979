#pragma once
// Top-level GTK windows by label, each holding one tab container for its web views.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "platform/runtime.h"
#include "platform/windows.h"

namespace qovi::platform::gtk {

class GtkWindows final : public Windows {
 public:
  explicit GtkWindows(Runtime& runtime);
  ~GtkWindows() override;

  Status create(const WindowOptions& options) override;
  bool exists(const std::string& label) const override;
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

  // For the web views: the container of a window, and word of a window's end, given before
  // its Destroyed event so that its web views are gone by then.
  GtkWidget* container(const std::string& label) const;
  void set_destroy_listener(std::function<void(const std::string& label)> listener);

  struct Entry;

 private:
  Entry* find(const std::string& label) const;
  Result<Entry*> lookup(const std::string& label) const;
  void post_event(const std::string& label, WindowEvent event);
  void forget(Entry* entry);
  void on_configure(unsigned long xid);

  static void on_destroy(GtkWidget* widget, gpointer data);
  static gboolean on_close_request(GtkWindow* window, gpointer data);
  static void on_active(GObject* object, GParamSpec* pspec, gpointer data);
  static void on_scale(GObject* object, GParamSpec* pspec, gpointer data);
  static void on_map(GtkWidget* widget, gpointer data);
  static gboolean on_xevent(GdkDisplay* display, gpointer xevent, gpointer data);

  Runtime& runtime_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::function<void(const std::string&)> destroy_listener_;
  std::vector<unsigned long> icon_;  // decoded once, set on every window
  gulong xevent_handler_ = 0;
};

}  // namespace qovi::platform::gtk
