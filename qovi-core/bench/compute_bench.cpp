// compute() on threshold ledgers shaped like the browser's, and on dense synthetic inputs.
#include <benchmark/benchmark.h>

#include <random>

#include "ledger.h"

namespace qovi::core {
namespace {

// Each benchmark prepares an Input outside the timed loop and hands it to run, which calls compute
// repeatedly on it. The browser cases vary the number of days, with typical or capped minutes per
// window, while the dense case varies the number of random events and fits the growth in time. All
// of them end at the same fixed instant, so results do not depend on the date of the run.
const double kDay = 1718150400 - 7200;  // 2024-06-12 in Paris
const double kNow = kDay + 20 * 3600;

struct Input {
  std::vector<UsageEvent> events;
  ScoreRequest request;
};

// days includes the scored day: 7 starts six days before kDay, and 1 starts at kDay itself. Steps
// of 86,400 seconds land on local midnights because even 36 days back is still summer time in
// Paris.
Input browser_input(int days, const std::function<int(int, int)>& minutes) {
  const double since = kDay - (days - 1) * 86400.0;
  return {testing::browser_ledger(testing::paris_2024(), since, kNow, minutes),
          testing::browser_request(since, kNow, kDay)};
}

void run(benchmark::State& state, const Input& in) {
  const TimeZoneSpec zone = testing::paris_2024();
  const EngineParams params = default_params();
  for (auto _ : state) {
    // compute takes its events by value, so the time measured includes copying the vector.
    auto out = compute(in.events, zone, params, in.request);
    benchmark::DoNotOptimize(out);
  }
  state.counters["events"] = static_cast<double>(in.events.size());
}

// A typical day: about 100 weighted minutes, mostly in the afternoon and evening.
int typical(int day, int window) {
  static const int per_window[] = {0, 20, 45, 35};
  // window must be 0 to 3. Day 0 gives 0, 25, 55 and 35 minutes, and the remainder varies the mix
  // from day to day.
  return per_window[window] + 5 * ((day + window) % 3);
}

void BM_BrowserTypical(benchmark::State& state) {
  // Static, so the inputs are built once even though the library may call this function several
  // times.
  static const Input in1 = browser_input(1, typical);
  static const Input in7 = browser_input(7, typical);
  static const Input in36 = browser_input(36, typical);
  const int days = static_cast<int>(state.range(0));
  run(state, days == 1 ? in1 : days == 7 ? in7 : in36);
}
BENCHMARK(BM_BrowserTypical)->Arg(1)->Arg(7)->Arg(36)->Unit(benchmark::kMicrosecond);

// Every window at its 360-minute cap.
void BM_BrowserCapped(benchmark::State& state) {
  static const Input in1 = browser_input(1, [](int, int) { return 360; });
  static const Input in7 = browser_input(7, [](int, int) { return 360; });
  static const Input in36 = browser_input(36, [](int, int) { return 360; });
  const int days = static_cast<int>(state.range(0));
  run(state, days == 1 ? in1 : days == 7 ? in7 : in36);
}
BENCHMARK(BM_BrowserCapped)->Arg(1)->Arg(7)->Arg(36)->Unit(benchmark::kMicrosecond);

// n events of every kind over the 36 days, at random instants.
Input dense_input(std::size_t n) {
  static const char* kinds[] = {"threshold",   "threshold", "threshold", "intervalStart",
                                "intervalEnd", "rearm",     "down",      "boot"};
  // Seeding with n makes a given size produce the same events on each run.
  std::mt19937_64 rng(n);
  const double since = kDay - 35 * 86400.0;
  std::uniform_real_distribution<double> when(since, kNow);
  Input in{{}, testing::browser_request(since, kNow, kDay)};
  in.events.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Threshold fills three of the eight entries, so it is drawn about three times in eight.
    const char* kind = kinds[rng() % std::size(kinds)];
    std::optional<std::string> detail;
    if (std::string_view(kind) == "threshold")
      detail = "usage-" + std::to_string(5 * (1 + rng() % 72));
    if (std::string_view(kind) == "rearm") detail = rng() % 4 ? "monitor.down" : "categories";
    // Instants are whole seconds in no particular order, so compute receives unsorted events.
    in.events.push_back(
        {kind, testing::window_id(static_cast<int>(rng() % 4)), detail, std::floor(when(rng))});
  }
  return in;
}

void BM_Dense(benchmark::State& state) {
  const Input in = dense_input(static_cast<std::size_t>(state.range(0)));
  run(state, in);
  // Gives the complexity fit its n for this run.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Dense)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qovi::core

BENCHMARK_MAIN();
