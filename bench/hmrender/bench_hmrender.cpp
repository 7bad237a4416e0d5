// Terrain renderer CPU work on a generated world with flowing water:
// the whole frame preparation and its parts, and the per-step flow advance.
#include <benchmark/benchmark.h>

#include <cstring>

#include "hmRender.h"
#include "world/hmGen.h"
#include "world/hmRandom.h"
#include "world/hmWater.h"

namespace {

// Builds one flooded world that has been left to settle, then times the terrain renderer's CPU
// work on it. It times the whole frame preparation, then its parts one by one, and the flow
// advance of one step. Every benchmark writes into these four global buffers. Each part benchmark
// takes its window origin from the same fixed camera position that BM_FramePrepare passes in.
PatchInstance g_instances[HMR_INSTANCE_COUNT];
LandVertex g_land[HMR_VERTEX_COUNT];
WaterVertex g_water[HMR_VERTEX_COUNT];
uint16_t g_indices[HMR_WATER_INDEX_COUNT];

// One generated world, flooded once and left to flow for a while, so that
// the water covers the low ground and the land is partly wet, partly dry.
void makeWorld() {
  // The world is built only once per process, by whichever benchmark runs first, and is never
  // rebuilt, so later benchmarks work on whatever state earlier ones left behind.
  static bool made = false;
  if (made) return;
  made = true;
  // A fixed seed gives the same world, and so comparable timings, from run to run.
  rnd_state = 4242;
  clear_world();
  create_world();
  add_water_everywhere(1.0f);
  for (int i = 0; i < 100; i++) {
    ease_terrain(0.05f);
    update_water(0.05f);
  }
  hmrInitFlow();
  int wet = 0;
  // Counts the cells whose water is deeper than HMR_WET_DEPTH, to show how much of the map the
  // flood left wet.
  for (int i = 0; i < HMAP_CELLS; i++) wet += hm_water[i].depth > HMR_WET_DEPTH;
  printf("world: %d of %d cells wet\n", wet, HMAP_CELLS);
}

constexpr float CAM_X = 37.3f, CAM_Z = 201.8f;

void BM_FramePrepare(benchmark::State& state) {
  makeWorld();
  int quads = 0;
  for (auto _ : state) {
    quads = hmrPrepareCpu(0.021f, CAM_X, CAM_Z, g_instances, g_land, g_water, g_indices);
    // DoNotOptimize and ClobberMemory stop the compiler from dropping the call or its writes to
    // the global buffers.
    benchmark::DoNotOptimize(quads);
    benchmark::ClobberMemory();
  }
  // Only the last iteration's count is reported.
  state.counters["wet_quads"] = quads;
}
BENCHMARK(BM_FramePrepare)->Unit(benchmark::kMicrosecond);

void BM_Interpolate(benchmark::State& state) {
  makeWorld();
  for (auto _ : state) {
    hmrInterpolate(0.021f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Interpolate)->Unit(benchmark::kMicrosecond);

void BM_Instances(benchmark::State& state) {
  makeWorld();
  int ox, oz;
  // The origin is computed outside the timed loop, so only the fill itself is measured.
  hmrWindowOrigin(CAM_X, CAM_Z, &ox, &oz);
  for (auto _ : state) {
    hmrFillInstances(ox, oz, g_instances);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Instances)->Unit(benchmark::kMicrosecond);

void BM_LandVertices(benchmark::State& state) {
  makeWorld();
  int ox, oz;
  hmrWindowOrigin(CAM_X, CAM_Z, &ox, &oz);
  for (auto _ : state) {
    hmrFillLandVertices(ox, oz, g_land);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LandVertices)->Unit(benchmark::kMicrosecond);

void BM_WaterVertices(benchmark::State& state) {
  makeWorld();
  int ox, oz;
  hmrWindowOrigin(CAM_X, CAM_Z, &ox, &oz);
  for (auto _ : state) {
    hmrFillWaterVertices(ox, oz, 0.42f, g_water);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WaterVertices)->Unit(benchmark::kMicrosecond);

void BM_WaterIndices(benchmark::State& state) {
  makeWorld();
  int ox, oz;
  hmrWindowOrigin(CAM_X, CAM_Z, &ox, &oz);
  for (auto _ : state) {
    benchmark::DoNotOptimize(hmrFillWaterIndices(ox, oz, g_indices));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WaterIndices)->Unit(benchmark::kMicrosecond);

void BM_FlowAdvance(benchmark::State& state) {
  makeWorld();
  for (auto _ : state) {
    hmrAdvanceFlow(0.05f, CAM_X, CAM_Z);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FlowAdvance)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
