#pragma once
// The GLib main loop on the main thread, a small worker pool and detached blocking threads.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <glib.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/runtime.h"

namespace qovi::platform::gtk {

class GtkRuntime final : public Runtime {
 public:
  // The calling thread becomes the main thread.
  GtkRuntime();
  ~GtkRuntime() override;

  void post_to_main(Job job) override;
  void spawn_task(Job job) override;
  void spawn_blocking(Job job) override;
  Status start_thread(Job job) override;
  bool on_main_thread() const override;
  int run_loop() override;
  void exit(int status) override;

 private:
  struct MainQueue;
  struct WorkerPool;

  std::thread::id main_thread_;
  std::shared_ptr<MainQueue> main_queue_;
  std::shared_ptr<WorkerPool> pool_;
  Owned<GMainLoop, g_main_loop_unref> loop_;
  std::atomic<bool> exit_requested_{false};
  std::atomic<int> exit_status_{0};
};

}  // namespace qovi::platform::gtk
