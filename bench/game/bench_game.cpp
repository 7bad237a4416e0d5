// Per-step costs of the simulation: the whole update step on a generated
// world, the player's terrain sliding, a pass over many flying missiles, and
// the three ground effects. A step has 50 ms at 20 steps per second.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/input.h"
#include "gameInput.h"
#include "gameState.h"
#include "hmGen.h"
#include "hmRandom.h"
#include "missiles.h"
#include "player.h"
#include "spells.h"

static bool noKeyHeld(int) { return false; }

// One generated world for all benchmarks (the generator logs to stdout).
static void ensureWorld() {
  static bool built = false;
  if (built) return;
  built = true;
  gameKeyDownNow = noKeyHeld;
  rnd_state = 12345;
  create_world();
}

static void releaseAll() {
  for (int i = 0; i < GameObj::instances.count(); i++) GameObj::instances[i]->release();
  collectReleased();
  currentPlayer = nullptr;
}

static void BM_UpdateStep(benchmark::State& state) {
  ensureWorld();
  releaseAll();
  setWindowActive(true);
  createPlayer({0, 0, 0, 1});
  hm_target_height[hm_index(10, 10)] += 5.0f;  // something to ease
  add_water_everywhere(0.5f);
  for (auto _ : state) {
    gameUpdate(0.05f);
    discardInputEvents();
  }
  releaseAll();
}
BENCHMARK(BM_UpdateStep)->Unit(benchmark::kMicrosecond);

static void BM_PlayerSlideIntoTerrain(benchmark::State& state) {
  ensureWorld();
  releaseAll();
  Player* p = createPlayer({0, 0, 0, 1});
  const Matrix4 cam{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  float t = 0;
  for (auto _ : state) {
    // Flying down and forward keeps the player pressed against the ground.
    Vec4 move{0.3f, -0.3f, 0.2f, 0};
    p->updateControl(0.05f, 0.8f, move, cam, 0);
    t += move.x;
  }
  benchmark::DoNotOptimize(t);
  releaseAll();
}
BENCHMARK(BM_PlayerSlideIntoTerrain);

// A pass over N missiles flying level high above the land (no hits).
static void BM_UpdateFlyingMissiles(benchmark::State& state) {
  ensureWorld();
  releaseAll();
  const int n = (int)state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    releaseAll();
    for (int i = 0; i < n; i++) new Fireball({(float)i, 200, 0, 1}, {0, 0, 1, 0}, nullptr);
    state.ResumeTiming();
    updateAllObjects(0.05f);
  }
  state.SetItemsProcessed(state.iterations() * n);
  releaseAll();
}
BENCHMARK(BM_UpdateFlyingMissiles)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

static void BM_Scorch(benchmark::State& state) {
  ensureWorld();
  float x = 0;
  for (auto _ : state) {
    scorchGround(x, 17.5f, SCORCH_RADIUS);
    x += 3.3f;
  }
}
BENCHMARK(BM_Scorch);

static void BM_WaterDome(benchmark::State& state) {
  ensureWorld();
  float x = 0;
  for (auto _ : state) {
    addWaterDome(x, 80.5f, WATER_DOME_RADIUS);
    x += 3.3f;
  }
}
BENCHMARK(BM_WaterDome);

static void BM_FaultLine(benchmark::State& state) {
  ensureWorld();
  float x = 0;
  for (auto _ : state) {
    stampFaultLine(x, 40.0f, 1.0f, 0.3f);
    x += 13.7f;
  }
}
BENCHMARK(BM_FaultLine)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
