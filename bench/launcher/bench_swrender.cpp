// The launcher's software drawing: one full repaint of its screen (clear,
// then every element, text included) at the window's size and at full HD,
// and the blend of one full-window rectangle on its own.
#include <benchmark/benchmark.h>

#include "app/settings.h"
#include "cont/dynArray.h"
#include "gui/gui.h"
#include "launcherScreen.h"
#include "swrender.h"

#ifndef VALDRUNE_FONT_FILE
#error "VALDRUNE_FONT_FILE names the built font.tga"
#endif

namespace {

SoftwareGuiRenderer& renderer() {
  static SoftwareGuiRenderer r;
  static bool loaded = false;
  if (!loaded) {
    r.setFont(r.loadFont(VALDRUNE_FONT_FILE));
    loaded = true;
  }
  return r;
}

void BM_FullRepaint(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  SoftwareGuiRenderer& r = renderer();
  dynArray<uint32_t> buffer;
  buffer.resize(w * h);
  r.setTarget(buffer.begin(), w * 4, w, h);
  registerStandardBehaviours();
  resetSettings();
  GuiScreen screen(&r, buildLauncherTree(r.unit()), LAUNCHER_REF_WIDTH, LAUNCHER_REF_HEIGHT);
  for (auto _ : state) {
    r.clear(0);
    screen.draw();
    benchmark::DoNotOptimize(buffer.begin());
    benchmark::ClobberMemory();
  }
  state.counters["scale"] = screen.scale;
  state.SetItemsProcessed(state.iterations() * (int64_t)w * h);
}
BENCHMARK(BM_FullRepaint)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void BM_BlendRect(benchmark::State& state) {
  const int w = 640, h = 480;
  SoftwareGuiRenderer& r = renderer();
  dynArray<uint32_t> buffer;
  buffer.resize(w * h);
  r.setTarget(buffer.begin(), w * 4, w, h);
  const uint32_t colour = (uint32_t)state.range(0);
  for (auto _ : state) {
    r.fillRect(0, 0, (float)w, (float)h, colour);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)w * h);
}
BENCHMARK(BM_BlendRect)->Arg(0xFF101010)->Arg(0x80FF8040)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
