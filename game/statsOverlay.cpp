// The statistics overlay: bar graphs of the frame and update-step times and
// the figures panel, drawn through the font layer in screen pixels (origin
// bottom left, y up).
#include "statsOverlay.h"

#include <algorithm>
#include <cmath>

#include "app/timer.h"
#include "font/font.h"
#include "gameState.h"
#include "testTrace.h"
#include "misc/log.h"
#include "misc/utils.h"
#include "render/d3d_render.h"

namespace {

const OverlayDraw FONT_DRAW = {drawRect, drawText};
const OverlayDraw* g_draw = &FONT_DRAW;

constexpr int MB_SHIFT = 20;
constexpr float AGE_BRIGHTNESS = 0.5f;  // the newest bar is at half intensity

enum GraphSide { GRAPH_LEFT, GRAPH_RIGHT };

// A bar's colour: red at or above the reference, green below, brighter the
// more recent (age 0 oldest .. nearly 1 newest).
uint32_t barColor(bool overReference, float age) {
  const float level = std::clamp(age * AGE_BRIGHTNESS, 0.0f, 1.0f);
  const uint32_t byte = uint32_t(std::lround(level * 255.0f));
  return 0xFF000000u | (overReference ? byte << 16 : byte << 8);
}

// One ring as 200 bars: its backdrop, the reference band when the reference
// lies within the scale, and the maximum's value above its bar.
void drawGraph(const int32_t* ring, int position, int reference, int scaleValue, GraphSide side, int width,
               int height) {
  const int graphH = height / 4;
  const int b = overlayBarWidth(width);
  const int x0 = side == GRAPH_RIGHT ? width - STAT_RING_SIZE * b : 0;
  const int x1 = x0 + STAT_RING_SIZE * b;
  g_draw->rect(x0, 0, x1, graphH, OVERLAY_BACKGROUND);

  const int64_t top = std::max<int64_t>(1, 2 * int64_t(scaleValue));
  if (top >= reference) g_draw->rect(x0, 0, x1, int(reference * int64_t(graphH) / top), OVERLAY_BAND_COLOR);

  const int32_t maximum = summariseRing(ring).max;
  bool labelled = false;
  for (int i = 0; i < STAT_RING_SIZE; i++) {
    const int x = x0 + b / 2 + 1 + i * b;
    const int64_t scaled = int64_t(ring[i]) * graphH / top;
    const int barH = int(std::clamp<int64_t>(scaled, 0, graphH));
    const float age = float(((i - position) % STAT_RING_SIZE + STAT_RING_SIZE) % STAT_RING_SIZE) / STAT_RING_SIZE;
    g_draw->rect(x, 0, x + b - 1, barH, barColor(ring[i] >= reference, age));
    if (!labelled && ring[i] == maximum) {
      labelled = true;
      ShortText value;
      value.format("%d", ring[i]);
      g_draw->text(value, -1, x + (b - 2) / 2, std::max(barH, graphH / 2), side == GRAPH_RIGHT ? 1 : -1, -1,
                   OVERLAY_TEXT_COLOR);
    }
  }
}

// A label at the panel's left and its values right-aligned at the edge.
void panelLabel(const char* text, int labelX, int y) { g_draw->text(text, -1, labelX, y, -1, 0, OVERLAY_TEXT_COLOR); }

void panelValue(int32_t value, const char* format, int width, int y) {
  ShortText t;
  t.format(format, value);
  g_draw->text(t, -1, width, y, 1, 1, OVERLAY_TEXT_COLOR);
}

// Maximum, average and minimum on three lines from top y, one su apart.
void panelTriple(const RingSummary& s, const char* format, int width, int top, int su) {
  panelValue(s.max, format, width, top);
  panelValue(s.avg, format, width, top - su);
  panelValue(s.min, format, width, top - 2 * su);
}

}  // namespace

RingSummary summariseRing(const int32_t* ring) {
  RingSummary s = {ring[0], ring[0], 0};
  int64_t sum = 0;
  for (int i = 0; i < STAT_RING_SIZE; i++) {
    if (ring[i] > s.max)
      s.max = ring[i];
    else if (ring[i] < s.min)
      s.min = ring[i];
    sum += ring[i];
  }
  s.avg = int32_t((sum + STAT_RING_SIZE / 2) / STAT_RING_SIZE);
  return s;
}

int overlayBarWidth(int width) { return std::max(OVERLAY_MIN_BAR_WIDTH, width / OVERLAY_WIDTH_PER_BAR_PIXEL); }

int updateGraphScale(int stepMicros, int averageUpdate) {
  return std::min(stepMicros, std::max(OVERLAY_MIN_UPDATE_SCALE, averageUpdate));
}

void drawStatsOverlayOf(const OverlayInput& in) {
  const LoopStats& st = *in.stats;
  const int w = in.width, h = in.height;
  pushTextStyle();
  TextStyle& style = textStyle();
  style.lineSpacing = 0;
  style.charSpacing = 0;
  style.scale = std::max(1, h / (fontGlyphUnit() * OVERLAY_SCALE_LINES));
  const int su = style.scale * fontGlyphUnit();
  // Half and one-and-a-half units, for the panel's lines between whole units.
  auto at = [&](float units) { return h - int(units * float(su)); };

  const RingSummary frame = summariseRing(st.frameTime);
  const RingSummary update = summariseRing(st.updateTime);
  const RingSummary gpu = summariseRing(st.gpuLoad);
  const int g = in.stepMicros;
  drawGraph(st.frameTime, st.framePos, g, g, GRAPH_RIGHT, w, h);
  drawGraph(st.updateTime, st.updatePos, g, updateGraphScale(g, update.avg), GRAPH_LEFT, w, h);

  g_draw->rect(w - 12 * su, h - 14 * su, w, h, OVERLAY_BACKGROUND);
  const int labelX = w - 11 * su;
  g_draw->text("FPS", -1, labelX, h, -1, 1, OVERLAY_TEXT_COLOR);
  panelValue(st.fps, "%d", w, h);
  panelLabel("frame\ntime", labelX, at(3));
  panelTriple(frame, "%02d", w, at(1.5f), su);
  panelLabel("update\ntime", labelX, at(6.5f));
  panelTriple(update, "%02d", w, at(5), su);
  panelLabel("tex\nmem", labelX, at(9));
  panelValue(int32_t(in.textureMemory >> MB_SHIFT), "%3d MB", w, at(8.5f));
  if (gpu.max >= 0) {
    panelLabel("GPU\nload", labelX, at(11.5f));
    panelTriple(gpu, "%3d%%", w, at(10), su);
  }
  popTextStyle();
}

void drawStatsOverlay() {
  static bool traced = false;  // the first overlay only
  if (!traced) testTrace("statistics overlay drawn");
  traced = true;
  OverlayInput in;
  in.stats = &loopStats();
  in.stepMicros = stepLengthMicros();
  in.textureMemory = available_texture_memory();
  in.width = screen_width();
  in.height = screen_height();
  drawStatsOverlayOf(in);
}

void setOverlayDraw(const OverlayDraw* draw) { g_draw = draw ? draw : &FONT_DRAW; }
