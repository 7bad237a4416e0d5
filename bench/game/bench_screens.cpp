// Per-frame CPU cost of the in-game screens, drawn into plain memory through
// the font's batch: the spell selection screen's frame update and drawing
// (Ctrl held and not), its per-step label update, and the statistics
// overlay's drawing. At 60 frames per second a frame has 16.7 ms; the aim is
// under 0.1 ms for each.
#include <benchmark/benchmark.h>

#include <string>

#include "app/input.h"
#include "app/mainLoop.h"
#include "font/font.h"
#include "gameInput.h"
#include "gui/gui.h"
#include "guiRender/kilnGuiRenderer.h"
#include "platform/windowMessage.h"
#include "platform/appPath.h"
#include "player.h"
#include "spellUi.h"
#include "spells.h"
#include "statsOverlay.h"

namespace {

constexpr int SCREEN_W = 1920, SCREEN_H = 1080;

FontVertex g_quads[FONT_MAX_QUADS * FONT_QUAD_VERTICES];
int g_quadsDrawn = 0;

const TextBackend MEMORY = {
    [] {},
    [] { return g_quads; },
    [](int n) { g_quadsDrawn += n; },
    [] {},
    [](int* w, int* h) {
      *w = SCREEN_W;
      *h = SCREEN_H;
    },
    [](uint32_t) {},
    [](void (*draw)()) { draw(); },
};

bool g_ctrl = false;
bool fakeKeys(int code) { return code == VK_CONTROL && g_ctrl; }

// The real font beside the program, its batch in memory.
void ensureFont() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  setTextBackend(&MEMORY);
  loadFontImage((std::string(platform_app_dir()) + FONT_FILE_NAME).c_str());
  textStyle() = TextStyle{0, 0, fontScaleFor(SCREEN_H, fontGlyphUnit())};
}

KilnGuiRenderer g_gui([](int* w, int* h) {
  *w = SCREEN_W;
  *h = SCREEN_H;
});

// The spell screen over the font with the world-start spells.
void ensureSpellUi() {
  static bool built = false;
  if (built) return;
  built = true;
  ensureFont();
  gameKeyDownNow = fakeKeys;
  setGuiKeyDownNow(fakeKeys);
  registerStandardBehaviours();
  setupSpells(createPlayer(Vec4{0, 0, 0, 1}));
  setSpellUiRenderer(&g_gui);
  initSpellUi();
  updateSpellUiLabels();
}

// A mouse move over the panel, as a frame with the cursor moving would bring.
void postMouseMove(int i) {
  WindowMessage m;
  m.x = (i * 37) % SCREEN_W;
  m.y = SCREEN_H - 40;
  postInputEvent(EV_MOUSE_MOVE, m);
}

// One frame: the frame update, then the drawing in the frame's text batch.
void BM_SpellUiFrame(benchmark::State& state) {
  ensureSpellUi();
  g_ctrl = state.range(0) != 0;
  int i = 0;
  g_quadsDrawn = 0;
  for (auto _ : state) {
    postMouseMove(i++);
    benchmark::DoNotOptimize(updateSpellUiFrame());
    beginText();
    drawSpellUi();
    endText();
  }
  discardInputEvents();
  state.counters["quads"] = benchmark::Counter(g_quadsDrawn, benchmark::Counter::kAvgIterations);
  state.SetLabel(g_ctrl ? "Ctrl held: labels and panel" : "labels only");
}
BENCHMARK(BM_SpellUiFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SpellUiLabels(benchmark::State& state) {
  ensureSpellUi();
  for (auto _ : state) updateSpellUiLabels();
}
BENCHMARK(BM_SpellUiLabels)->Unit(benchmark::kMicrosecond);

void BM_StatsOverlay(benchmark::State& state) {
  ensureFont();
  static LoopStats stats;
  for (int i = 0; i < STAT_RING_SIZE; i++) {
    stats.frameTime[i] = 12000 + (i * 7919) % 40000;
    stats.updateTime[i] = 300 + (i * 104729) % 2000;
    stats.gpuLoad[i] = (i * 31) % 101;
  }
  stats.fps = 60;
  const OverlayInput in = {&stats, 50000, 512u << 20, SCREEN_W, SCREEN_H};
  g_quadsDrawn = 0;
  for (auto _ : state) {
    beginText();
    drawStatsOverlayOf(in);
    endText();
  }
  state.counters["quads"] = benchmark::Counter(g_quadsDrawn, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StatsOverlay)->Unit(benchmark::kMicrosecond);

}  // namespace
