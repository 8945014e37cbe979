// The progress reporter's start/stop handshake on real threads: at most one reporter reports at
// a time, every download is reported while it runs, and none is left once the list is empty.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "data/dl_state.h"
#include "data/download_progress.h"

namespace qovi {
namespace {

using namespace std::chrono_literals;

// Held through a shared_ptr by each detached thread and emit callback, so it stays valid even when
// a failed assertion ends the test while a reporter still runs.
struct Watch {
  std::atomic<int> live{0};       // reporter threads alive
  std::atomic<int> reporting{0};  // inside one round's emit
  std::atomic<int> most_reporting{0};
  std::atomic<int> threads{0};
  std::mutex mutex;
  std::set<uint64_t> seen;  // ids that some round reported
};

std::shared_ptr<DlState> watched_state(const std::shared_ptr<Watch>& watch) {
  return std::make_shared<DlState>([watch](std::function<void()> job) {
    // Counted before the thread exists, so live cannot read zero between the request for a thread
    // and its first instruction.
    ++watch->live;
    ++watch->threads;
    std::thread([watch, job = std::move(job)] {
      job();
      --watch->live;
    }).detach();
  });
}

ProgressEmit recording(const std::shared_ptr<Watch>& watch) {
  return [watch](const nlohmann::json& snapshot) {
    int now = ++watch->reporting;
    int most = watch->most_reporting.load();
    // Raises the maximum without a lock: a failed exchange reloads most, and the loop ends once
    // another thread has stored a value at least as high as now.
    while (now > most && !watch->most_reporting.compare_exchange_weak(most, now)) {
    }
    {
      std::lock_guard lock(watch->mutex);
      for (const auto& item : snapshot) watch->seen.insert(item["id"].get<uint64_t>());
    }
    --watch->reporting;
  };
}

bool wait_for(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(100us);
  }
  return true;
}

DlEntry entry(uint64_t id) {
  DlEntry e;
  e.id = id;
  e.key = id;
  e.name = "f" + std::to_string(id);
  return e;
}

TEST(DownloadReporter, ManyStartsAndStopsKeepOneReporterAndLeaveNone) {
  auto watch = std::make_shared<Watch>();
  auto state = watched_state(watch);
  constexpr uint64_t kCycles = 400;
  for (uint64_t id = 1; id <= kCycles; ++id) {
    state->add(entry(id));
    start_progress_thread(state, recording(watch), 1ms);
    // Waiting for the id before removing it proves that each download is reported, even one added
    // just as the previous reporter was stopping.
    ASSERT_TRUE(wait_for([&] {
      std::lock_guard lock(watch->mutex);
      return watch->seen.count(id) > 0;
    })) << "download "
        << id << " was never reported";
    // Ends land at every point of the reporter's round, its last one included.
    if (id % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(id % 7 * 150));
    state->remove(id);
    // Now and then the reporter is let go before the next download starts.
    if (id % 4 == 0) {
      ASSERT_TRUE(wait_for([&] { return !state->reporter_running(); }));
    }
  }
  // live drops only after the job has returned, so this waits for the threads' work to end and not
  // just for the running flag to clear.
  ASSERT_TRUE(wait_for([&] { return watch->live.load() == 0; })) << "a reporter kept running";
  EXPECT_FALSE(state->reporter_running());
  EXPECT_EQ(watch->most_reporting.load(), 1);
  EXPECT_GT(watch->threads.load(), 1) << "the reporter never stopped between downloads";
}

TEST(DownloadReporter, OverlappingDownloadsShareOneReporter) {
  auto watch = std::make_shared<Watch>();
  auto state = watched_state(watch);
  state->add(entry(1));
  start_progress_thread(state, recording(watch), 1ms);
  for (uint64_t id = 2; id <= 50; ++id) {
    state->add(entry(id));
    start_progress_thread(state, recording(watch), 1ms);
    // The next download is added before the previous one goes, so the list is never empty and the
    // first reporter has no reason to stop.
    state->remove(id - 1);
  }
  EXPECT_EQ(watch->threads.load(), 1);
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard lock(watch->mutex);
    return watch->seen.count(50) > 0;
  }));
  state->remove(50);
  ASSERT_TRUE(wait_for([&] { return watch->live.load() == 0; }));
  EXPECT_FALSE(state->reporter_running());
}

TEST(DownloadReporter, ReceivedBytesReachTheSnapshotFromAnotherThread) {
  // The runner drops its job, so only the writer and this thread touch the state.
  DlState state([](std::function<void()>) {});
  state.add(entry(7));
  std::thread writer([&] {
    for (uint64_t n = 1; n <= 1000; ++n) state.set_received(7, n * 10);
  });
  uint64_t last = 0;
  for (int i = 0; i < 1000; ++i) {
    uint64_t now = state.snapshot()[0]["received"].get<uint64_t>();
    // The writer only raises the count, so a snapshot may repeat a value but not go back. A fatal
    // assertion here would return before the join, and destroying a joinable std::thread ends the
    // program.
    EXPECT_GE(now, last);
    last = now;
  }
  writer.join();
  EXPECT_EQ(state.snapshot()[0]["received"], 10000);
}

}  // namespace
}  // namespace qovi
