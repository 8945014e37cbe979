#pragma once
// The main-thread event loop, the worker pools and the process exit.
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "platform/result.h"

namespace qovi::platform {

using Job = std::function<void()>;

class Runtime {
 public:
  virtual ~Runtime() = default;

  // Queues a job for the main thread; never blocks, safe from any thread.
  virtual void post_to_main(Job job) = 0;
  // Runs a job on the pool of asynchronous command tasks.
  virtual void spawn_task(Job job) = 0;
  // Runs a job that may block for long (a prompt, a scan) without holding a task worker.
  virtual void spawn_blocking(Job job) = 0;
  // Starts a detached thread of its own for a job that runs to the end of the process.
  virtual Status start_thread(Job job) = 0;
  virtual bool on_main_thread() const = 0;
  // Runs the main loop on the calling (main) thread until exit(); returns the exit status.
  virtual int run_loop() = 0;
  // Ends the application: the loop stops and the process exits with this status.
  virtual void exit(int status) = 0;

  // Runs f on the main thread and waits for its result. From the main thread it runs at once.
  // Never call it while holding a lock the main thread may want.
  template <class F>
  auto run_on_main(F f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (on_main_thread()) return f();
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto result = task->get_future();
    post_to_main([task] { (*task)(); });
    return result.get();
  }
};

}  // namespace qovi::platform
