// Many threads scoring the same request at once get the same answer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ledger.h"

namespace qovi::core {
namespace {

// The threads share the events and the request by reference and only read them; each writes to its
// own slot of outcomes.
TEST(Concurrency, SameRequestFromSeveralThreads) {
  const double day = 1718150400 - 7200;  // 2024-06-12 in Paris
  const double now = day + 15 * 3600;
  const double since = day - 5 * 86400;
  // The minutes vary by day and window: 0, 20, 40, 60 on the first day, then 20, 40, 60, 80.
  const auto events = testing::browser_ledger(testing::paris_2024(), since, now,
                                              [](int d, int w) { return 20 * ((d + w) % 5); });
  const ScoreRequest request = testing::browser_request(since, now, day);
  const auto expected = compute(events, testing::paris_2024(), default_params(), request);
  ASSERT_TRUE(expected.ok() && expected->score && expected->reserve);

  constexpr int kThreads = 8;
  // Sized before any thread starts, so no slot moves while it is being written.
  std::vector<std::optional<ComputeOutcome>> outcomes(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop goes on changing it.
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) {
        outcomes[static_cast<std::size_t>(i)].emplace(
            compute(events, testing::paris_2024(), default_params(), request));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& out : outcomes) {
    ASSERT_TRUE(out && out->ok());
    EXPECT_EQ((*out)->score->score, expected->score->score);
    // Compared exactly, without a tolerance: identical input must give the identical double.
    EXPECT_EQ(*(*out)->reserve, *expected->reserve);
    EXPECT_EQ((*out)->stats.points, expected->stats.points);
    EXPECT_EQ((*out)->history, expected->history);
  }
}

}  // namespace
}  // namespace qovi::core
