// What ad blocking adds to start-up with both lists cached: building the engine from the lists
// against loading the image cached beside them. Run with the fixture lists:
//   build/bench/adblock_startup_bench ../shared/fixtures/filterlists
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "app/file_io.h"
#include "protection/ad_engine.h"

namespace {

std::filesystem::path g_lists;

qovi::ListTexts read_lists() {
  return {qovi::read_text_file(g_lists / "easylist.txt"),
          qovi::read_text_file(g_lists / "easyprivacy.txt")};
}

std::filesystem::path scratch() {
  auto dir = std::filesystem::temp_directory_path() / "qovi-adblock-bench";
  std::filesystem::create_directories(dir);
  return dir;
}

// Reading the lists is part of both: a start reads them to key the cache.
void BM_BuildFromLists(benchmark::State& state) {
  for (auto _ : state) {
    auto engine = qovi::AdEngine::make(read_lists(), std::nullopt);
    benchmark::DoNotOptimize(engine);
  }
}

void BM_LoadCachedImage(benchmark::State& state) {
  std::filesystem::path dir = scratch();
  (void)qovi::AdEngine::make(read_lists(), dir);
  for (auto _ : state) {
    auto engine = qovi::AdEngine::make(read_lists(), dir);
    if (!engine->loaded_from_cache()) state.SkipWithError("the cache was not used");
    benchmark::DoNotOptimize(engine);
  }
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_BuildFromLists)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadCachedImage)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LIST_FOLDER (easylist.txt, easyprivacy.txt)\n", argv[0]);
    return 2;
  }
  g_lists = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
