// One whole attention tick (ledger, engine, status) on 36 days of use, and one sampling pass
// without its main-thread hop. Goals: heavy tick under 3 ms, typical under 0.5 ms, a pass under
// 20 us.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "app/app.h"
#include "app/app_config.h"
#include "attention/attention_loop.h"
#include "attention/attention_tick.h"
#include "attention/compute_attention.h"
#include "attention/threshold_ledger.h"
#include "attention_support.h"
#include "platform/fake/fake_platform.h"

namespace qovi {
namespace {

using testing::kDayMs;
using testing::kHour;

struct Bench {
  Bench() : app(fake.platform(), built_in_config()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qovi-bench.XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    fake.os.data_dir = dir / "fr.qovi.browser";
    fake.os.now = testing::utc_ms(2026, 1, 15, 17);
    state = load_attention_state(app);
  }
  ~Bench() { std::filesystem::remove_all(dir); }

  platform::fake::FakePlatform fake;
  App app;
  std::filesystem::path dir;
  std::shared_ptr<AttnState> state;
};

// Snapshot, ledger, zone table, engine and the status text; the ledger file's write is apart.
void tick_on(benchmark::State& st, int64_t hours, int64_t run_min) {
  Bench b;
  const int64_t now = b.fake.os.now;
  const int64_t since = now - 36 * kDayMs;
  b.state->since.value = since;
  b.state->sessions.value = testing::usage_days(now, 35, hours, run_min, 0);
  st.counters["sessions"] = static_cast<double>(b.state->sessions.value.size());
  size_t events = 0;
  for (auto _ : st) {
    const auto snapshot = attention_snapshot(*b.state, now);
    const auto ledger = build_threshold_ledger(since, snapshot, now);
    events = ledger.size();
    const auto zone = local_zone_spec(now, std::nullopt);
    benchmark::DoNotOptimize(scored_status(ledger, since, snapshot, now, zone).dump());
  }
  st.counters["events"] = static_cast<double>(events);
}

// The whole tick as the loop runs it, with the ledger file written and synced.
void BM_TickWithFile(benchmark::State& st) {
  Bench b;
  const int64_t now = b.fake.os.now;
  b.state->since.value = now - 36 * kDayMs;
  b.state->sessions.value = testing::usage_days(now, 35, 10, 6, 0);
  for (auto _ : st) benchmark::DoNotOptimize(tick_status(b.app, *b.state, now));
}

// About ten windows switched an hour, ten hours a day.
void BM_TickHeavy(benchmark::State& st) {
  tick_on(st, 10, 6);
}
// Three hours a day in half-hour stretches.
void BM_TickTypical(benchmark::State& st) {
  tick_on(st, 3, 30);
}

void BM_SamplingPass(benchmark::State& st) {
  Bench b;
  b.state->since.value = b.fake.os.now;
  b.state->site_weights.value["qwin-0"] = 1000;
  const PassProbe probe{std::string("qwin-0"), 0};
  int64_t now = b.fake.os.now;
  for (auto _ : st) {
    now += 2000;
    benchmark::DoNotOptimize(
        apply_pass(*b.state, probe, pass_weight(*b.state, probe.focused), now));
  }
}

BENCHMARK(BM_TickHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickWithFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SamplingPass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qovi

int main(int argc, char** argv) {
  // The local zone of a French user, whatever the machine's.
  setenv("TZ", "Europe/Paris", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
