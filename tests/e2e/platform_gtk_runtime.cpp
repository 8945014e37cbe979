// The main loop, the pools and exit, on the real GLib loop.
#include <thread>
#include <vector>

#include "platform_gtk_harness.h"

namespace qovi::e2e {
namespace {

// Checks how work moves between threads and the main loop, and how the loop ends. Jobs reach the
// loop through post_to_main, tasks run away from the main thread, and run_loop returns the status
// given to exit. Each test drives the same runtime, so the loop must be able to run again after an
// exit.
TEST(GtkRuntime, ExitEndsTheLoopWithItsStatusFromAnyThread) {
  platform::Runtime& runtime = backend().runtime;
  runtime.post_to_main([&] { runtime.exit(0); });
  EXPECT_EQ(runtime.run_loop(), 0);
  // The task may call exit before run_loop has begun, so the test also relies on an early exit not
  // being lost.
  runtime.spawn_task([&] { runtime.exit(3); });
  EXPECT_EQ(runtime.run_loop(), 3);
  runtime.spawn_blocking([&] { runtime.exit(7); });
  EXPECT_EQ(runtime.run_loop(), 7);
}

TEST(GtkRuntime, PostedJobsRunOnTheMainThreadInOrderPerThread) {
  platform::Runtime& runtime = backend().runtime;
  constexpr int kThreads = 4;
  constexpr int kJobs = 200;
  std::vector<std::vector<int>> seen(kThreads);
  bool all_on_main = true;
  // Plain variables are enough here: the jobs touch them on the main thread, and the test reads
  // them once run_loop has returned.
  int done = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kJobs; ++i) {
        runtime.post_to_main([&, t, i] {
          all_on_main = all_on_main && runtime.on_main_thread();
          seen[t].push_back(i);
          // Only the last of the 4 * 200 = 800 jobs ends the loop, so a lost job would keep
          // run_loop from returning.
          if (++done == kThreads * kJobs) runtime.exit(0);
        });
      }
    });
  }
  EXPECT_EQ(runtime.run_loop(), 0);
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(all_on_main);
  for (const auto& jobs : seen) {
    ASSERT_EQ(jobs.size(), static_cast<size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(jobs[i], i);
  }
}

TEST(GtkRuntime, TaskWaitsForMainThreadWork) {
  platform::Runtime& runtime = backend().runtime;
  int answer = 0;
  runtime.spawn_task([&] {
    EXPECT_FALSE(runtime.on_main_thread());
    int got = runtime.run_on_main([&] { return runtime.on_main_thread() ? 42 : -1; });
    // got is copied because the task's own frame may be gone by the time this job runs.
    runtime.post_to_main([&, got] {
      answer = got;
      runtime.exit(0);
    });
  });
  EXPECT_EQ(runtime.run_loop(), 0);
  EXPECT_EQ(answer, 42);
}

}  // namespace
}  // namespace qovi::e2e
