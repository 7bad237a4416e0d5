// World benchmarks: generation, erosion, the per-step easing and water, and
// the per-frame terrain interpolation. Prints a summary first, then runs the
// Google Benchmark cases.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hmErosion.h"
#include "hmGen.h"
#include "hmMap.h"
#include "hmRandom.h"
#include "hmWater.h"

namespace {

constexpr float STEP = 0.05f;
float g_interp[HMAP_CELLS];

// Wall-clock time: erosion applies its colours on a second thread, so the
// process CPU time would count both threads. Every figure is the best of
// repeated runs, which leaves out the moments other programs held the cores.
double now_seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A generated world with water everywhere, a deep pool and land edits still
// easing in: the busy case of the per-step update.
void busy_world(uint64_t seed) {
  rnd_state = seed;
  create_world();
  add_water_everywhere(1.0f);
  for (int i = 0; i < HMAP_CELLS; i++) hm_water[i].depth += (i % 7 == 0) ? 0.5f : 0.0f;
  ColorRamp ramp;
  make_color_ramp(ramp, unpack_color(0x64963C0Fu), unpack_color(0xC8967846u));
  for (int k = 0; k < 4; k++)
    stamp_fault(&ramp, 1, 40.0f + 50.0f * k, 128.0f, 1.0f, 0.3f * k, 5.0f, 0.5f, 255, hm_target_height);
}

// The world arrays and generator state, saved so that a measurement can be
// repeated on the same input.
struct Saved {
  float height[HMAP_CELLS], target[HMAP_CELLS];
  WaterCell water[HMAP_CELLS], water_prev[HMAP_CELLS];
  SurfaceCell surface[HMAP_CELLS];
  uint64_t rnd;
};
Saved g_saved;
void save_world() {
  memcpy(g_saved.height, hm_height, sizeof(hm_height));
  memcpy(g_saved.target, hm_target_height, sizeof(hm_target_height));
  memcpy(g_saved.water, hm_water, sizeof(hm_water));
  memcpy(g_saved.water_prev, hm_water_prev, sizeof(hm_water_prev));
  memcpy(g_saved.surface, hm_surface, sizeof(hm_surface));
  g_saved.rnd = rnd_state;
}
void restore_world() {
  memcpy(hm_height, g_saved.height, sizeof(hm_height));
  memcpy(hm_target_height, g_saved.target, sizeof(hm_target_height));
  memcpy(hm_water, g_saved.water, sizeof(hm_water));
  memcpy(hm_water_prev, g_saved.water_prev, sizeof(hm_water_prev));
  memcpy(hm_surface, g_saved.surface, sizeof(hm_surface));
  rnd_state = g_saved.rnd;
}

// Each figure is the best of several repetitions: on a shared machine the
// slow runs measure the neighbours, not the code.
constexpr int REPEATS = 5;

// The world as the generator hands it to its erosion stage.
Saved g_before_erosion;
constexpr int FAULTS_STAGE = 5;  // the stage just before erosion
void keep_world_before_erosion(int stage, const char*) {
  if (stage != FAULTS_STAGE) return;
  save_world();
  g_before_erosion = g_saved;
}

// Best time of count droplets over REPEATS runs from the saved world.
double best_erosion_seconds(const Saved& start, ErosionStats& st) {
  double best = 1e30;
  for (int k = 0; k < REPEATS; k++) {
    g_saved = start;
    restore_world();
    double t0 = now_seconds();
    st = erode_droplets(EROSION_DROPLETS, DEFAULT_EROSION_PARAMS);
    best = std::min(best, now_seconds() - t0);
  }
  return best;
}

void print_summary() {
  const uint64_t seeds[] = {12345, 1, 2, 3, 4, 5, 6};
  std::vector<double> gen_ms, gen_rate, gen_path, erode_rate, erode_path;
  for (uint64_t s : seeds) {
    double best = 1e30;
    for (int k = 0; k < REPEATS; k++) {
      rnd_state = s;
      set_stage_hook(k == 0 ? keep_world_before_erosion : nullptr);
      double t0 = now_seconds();
      create_world();
      best = std::min(best, now_seconds() - t0);
    }
    set_stage_hook(nullptr);
    gen_ms.push_back(best * 1000.0);
    save_world();
    static Saved finished;  // 3 MB: not on the stack
    finished = g_saved;
    ErosionStats st = {};
    // The generator's own erosion, then the developer erosion of the finished world.
    double t = best_erosion_seconds(g_before_erosion, st);
    gen_rate.push_back(st.count / t);
    gen_path.push_back((double)st.total_steps / st.count);
    t = best_erosion_seconds(finished, st);
    erode_rate.push_back(st.count / t);
    erode_path.push_back((double)st.total_steps / st.count);
  }

  const int steps = 200;
  busy_world(12345);
  for (int k = 0; k < 20; k++) {  // let the flows build up
    ease_terrain(STEP);
    update_water(STEP);
  }
  save_world();
  double step_us = 1e30, water_us = 1e30, ease_us = 1e30;
  for (int r = 0; r < REPEATS; r++) {
    restore_world();
    double t0 = now_seconds();
    for (int k = 0; k < steps; k++) {
      ease_terrain(STEP);
      update_water(STEP);
    }
    step_us = std::min(step_us, (now_seconds() - t0) * 1e6 / steps);
    restore_world();
    t0 = now_seconds();
    for (int k = 0; k < steps; k++) update_water(STEP);
    water_us = std::min(water_us, (now_seconds() - t0) * 1e6 / steps);
    restore_world();
    t0 = now_seconds();
    for (int k = 0; k < steps; k++) ease_terrain(STEP);
    ease_us = std::min(ease_us, (now_seconds() - t0) * 1e6 / steps);
  }

  double interp_us = 1e30;
  for (int r = 0; r < REPEATS; r++) {
    double t0 = now_seconds();
    for (int k = 0; k < steps; k++) {
      interpolate_terrain(g_interp, 0.01f * (k % 5));
      benchmark::DoNotOptimize(g_interp[k]);
    }
    interp_us = std::min(interp_us, (now_seconds() - t0) * 1e6 / steps);
  }

  rnd_state = 12345;
  create_world();
  double rest_us = 1e30;
  for (int r = 0; r < REPEATS; r++) {
    double t0 = now_seconds();
    for (int k = 0; k < steps; k++) {
      ease_terrain(STEP);
      update_water(STEP);
    }
    rest_us = std::min(rest_us, (now_seconds() - t0) * 1e6 / steps);
  }

  printf("\n== world summary (wall-clock time, best of repeated runs) ==\n");
  printf("create_world: median %.1f ms over %zu seeds (min %.1f, max %.1f)\n", median(gen_ms), gen_ms.size(),
         *std::min_element(gen_ms.begin(), gen_ms.end()), *std::max_element(gen_ms.begin(), gen_ms.end()));
  printf("erosion in the generator: median %.0f droplets/s (min %.0f), average path length %.2f\n",
         median(gen_rate), *std::min_element(gen_rate.begin(), gen_rate.end()), median(gen_path));
  printf("erosion of a finished world: median %.0f droplets/s (min %.0f), average path length %.2f\n",
         median(erode_rate), *std::min_element(erode_rate.begin(), erode_rate.end()), median(erode_path));
  printf("  (92160 droplets per run; on 2 threads, the colours beside the droplets)\n");
  printf("one step, ease_terrain + update_water: %.1f us (water everywhere, land easing: water %.1f, easing %.1f); "
         "%.1f us on a dry world at rest\n",
         step_us, water_us, ease_us, rest_us);
  printf("interpolate_terrain: %.1f us per call\n\n", interp_us);
  fflush(stdout);
}

void BM_CreateWorld(benchmark::State& state) {
  uint64_t seed = 100;
  for (auto _ : state) {
    rnd_state = seed++;
    create_world();
  }
}
BENCHMARK(BM_CreateWorld)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Erosion(benchmark::State& state) {
  rnd_state = 12345;
  create_world();
  uint64_t steps = 0, droplets = 0;
  for (auto _ : state) {
    ErosionStats st = erode_droplets(16384, DEFAULT_EROSION_PARAMS);
    steps += st.total_steps;
    droplets += st.count;
  }
  state.counters["droplets/s"] = benchmark::Counter((double)droplets, benchmark::Counter::kIsRate);
  state.counters["path"] = (double)steps / (double)droplets;
}
BENCHMARK(BM_Erosion)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_WaterStep(benchmark::State& state) {
  busy_world(12345);
  for (auto _ : state) {
    ease_terrain(STEP);
    update_water(STEP);
  }
}
BENCHMARK(BM_WaterStep)->Unit(benchmark::kMicrosecond);

void BM_UpdateWaterOnly(benchmark::State& state) {
  busy_world(12345);
  for (auto _ : state) update_water(STEP);
}
BENCHMARK(BM_UpdateWaterOnly)->Unit(benchmark::kMicrosecond);

void BM_EaseTerrainAtRest(benchmark::State& state) {
  rnd_state = 12345;
  create_world();
  for (auto _ : state) ease_terrain(STEP);
}
BENCHMARK(BM_EaseTerrainAtRest)->Unit(benchmark::kMicrosecond);

void BM_InterpolateTerrain(benchmark::State& state) {
  busy_world(12345);
  for (auto _ : state) {
    interpolate_terrain(g_interp, 0.02f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InterpolateTerrain)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  print_summary();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
