// Costs of the scripted sky with the shipped sky.nut: one recompute of the
// ten colours (run every simulation step while the sun is being set, 50 ms
// each), the once-a-second check for edited scripts, and a forced reload.
#include <benchmark/benchmark.h>

#include <cmath>

#include "script/sqVMReload.h"
#include "sky.h"

static void ensureSky() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  setScriptFolder(VALDRUNE_DATA_DIR);
  initSkyScript();
}

static void BM_ComputeSkyColors(benchmark::State& state) {
  ensureSky();
  float a = 0;
  for (auto _ : state) {
    // A sun sweeping round, as when the right mouse button drags it.
    a += 0.01f;
    setSunDirection({std::sin(a), std::cos(a), 0.3f, 0});
    benchmark::DoNotOptimize(skyState().colors[0][0]);
  }
}
BENCHMARK(BM_ComputeSkyColors);

static void BM_FilesChanged(benchmark::State& state) {
  ensureSky();
  for (auto _ : state) benchmark::DoNotOptimize(skyScriptMachine().filesChanged());
}
BENCHMARK(BM_FilesChanged);

static void BM_ForcedReload(benchmark::State& state) {
  ensureSky();
  for (auto _ : state) benchmark::DoNotOptimize(skyScriptMachine().reload(true));
}
BENCHMARK(BM_ForcedReload);

BENCHMARK_MAIN();
