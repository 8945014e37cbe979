#include "platform/gtk/gtk_runtime.h"

#include <condition_variable>
#include <system_error>
#include <utility>
#include <vector>

namespace qovi::platform::gtk {

namespace {
constexpr int kTaskWorkers = 4;
}

// Jobs for the main thread, run in the order they were posted. One idle source drains the queue,
// so posting from the main thread itself never runs a job re-entrantly.
struct GtkRuntime::MainQueue {
  std::mutex mutex;
  std::deque<Job> jobs;
  bool scheduled = false;

  static gboolean drain(gpointer data) {
    MainQueue* self = static_cast<std::shared_ptr<MainQueue>*>(data)->get();
    std::deque<Job> batch;
    {
      std::lock_guard lock(self->mutex);
      batch.swap(self->jobs);
      self->scheduled = false;
    }
    for (Job& job : batch) job();
    return G_SOURCE_REMOVE;
  }

  // The queue lives as long as the source that may drain it.
  static void release(gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); }
};

// Workers are detached: a task still waiting at exit must not hold the process.
struct GtkRuntime::WorkerPool {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Job> jobs;
  bool stopping = false;

  static void work(const std::shared_ptr<WorkerPool>& pool) {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(pool->mutex);
        pool->ready.wait(lock, [&] { return pool->stopping || !pool->jobs.empty(); });
        if (pool->stopping) return;
        job = std::move(pool->jobs.front());
        pool->jobs.pop_front();
      }
      job();
    }
  }
};

GtkRuntime::GtkRuntime()
    : main_thread_(std::this_thread::get_id()),
      main_queue_(std::make_shared<MainQueue>()),
      pool_(std::make_shared<WorkerPool>()) {
  for (int i = 0; i < kTaskWorkers; ++i) {
    std::thread([pool = pool_] { WorkerPool::work(pool); }).detach();
  }
}

GtkRuntime::~GtkRuntime() {
  {
    std::lock_guard lock(pool_->mutex);
    pool_->stopping = true;
  }
  pool_->ready.notify_all();
}

void GtkRuntime::post_to_main(Job job) {
  bool schedule = false;
  {
    std::lock_guard lock(main_queue_->mutex);
    main_queue_->jobs.push_back(std::move(job));
    schedule = !std::exchange(main_queue_->scheduled, true);
  }
  if (!schedule) return;
  g_idle_add_full(G_PRIORITY_DEFAULT, MainQueue::drain, new std::shared_ptr<MainQueue>(main_queue_),
                  MainQueue::release);
}

void GtkRuntime::spawn_task(Job job) {
  {
    std::lock_guard lock(pool_->mutex);
    pool_->jobs.push_back(std::move(job));
  }
  pool_->ready.notify_one();
}

void GtkRuntime::spawn_blocking(Job job) {
  std::thread(std::move(job)).detach();
}

Status GtkRuntime::start_thread(Job job) {
  try {
    std::thread(std::move(job)).detach();
  } catch (const std::system_error& e) {
    return error(e.what());
  }
  return {};
}

bool GtkRuntime::on_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

int GtkRuntime::run_loop() {
  if (!exit_requested_.exchange(false)) {
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    g_main_loop_run(loop_.get());
    loop_.reset();
    exit_requested_ = false;
  }
  return exit_status_;
}

void GtkRuntime::exit(int status) {
  exit_status_ = status;
  // Quitting happens on the main thread, where the loop is known to be running or not.
  post_to_main([this] {
    if (loop_) {
      g_main_loop_quit(loop_.get());
    } else {
      exit_requested_ = true;
    }
  });
}

}  // namespace qovi::platform::gtk
