// GUI drawing onto the font's batch. The frame draws the GUI between its own
// begin and end of text, so the calls join the open batch; outside one (a
// lone draw) each call opens and closes its own. Text is drawn and measured
// at the GUI's size with the text style saved and restored, so that the help
// text and the overlay drawn after the GUI keep their scale.
#include "guiRender/kilnGuiRenderer.h"

#include <cmath>

#include "font/font.h"
#include "render/d3d_render.h"

namespace {

int px(float v) { return int(std::lround(v)); }

// Opens a batch for the call when none is open.
struct BatchScope {
  bool opened = !textBatchOpen();
  BatchScope() {
    if (opened) beginText();
  }
  ~BatchScope() {
    if (opened) endText();
  }
};

// The style with the scale set to a GUI text size (at least 1), restored
// when the scope ends.
struct ScaleScope {
  explicit ScaleScope(int size) {
    pushTextStyle();
    textStyle().scale = size > 1 ? size : 1;
  }
  ~ScaleScope() { popTextStyle(); }
};

}  // namespace

void KilnGuiRenderer::targetSize(int* w, int* h) {
  if (sizeFn) {
    sizeFn(w, h);
  } else {
    *w = screen_width();
    *h = screen_height();
  }
}

int KilnGuiRenderer::width() {
  int w = 0, h = 0;
  targetSize(&w, &h);
  return w;
}

int KilnGuiRenderer::height() {
  int w = 0, h = 0;
  targetSize(&w, &h);
  return h;
}

int KilnGuiRenderer::unit() { return fontGlyphUnit(); }

void KilnGuiRenderer::fillRect(float x0, float y0, float x1, float y1, uint32_t argb) {
  const int h = height();
  BatchScope batch;
  drawRect(px(x0), h - px(y0) - 1, px(x1), h - px(y1) - 1, argb);
}

void KilnGuiRenderer::frameRect(float x0, float y0, float x1, float y1, uint32_t argb) {
  const int h = height();
  BatchScope batch;
  drawFrame(px(x0), h - px(y0) - 1, px(x1), h - px(y1) - 1, argb);
}

void KilnGuiRenderer::drawText(const char* text, int length, float x, float y, int hAlign, int vAlign, uint32_t argb,
                               int size) {
  const int h = height();
  BatchScope batch;
  ScaleScope scale(size);
  ::drawText(text, length, px(x), h - px(y) - 1, hAlign, -vAlign, argb);
}

void KilnGuiRenderer::measureText(const char* text, int length, float* width, float* height, int size) {
  ScaleScope scale(size);
  int w = 0, h = 0;
  ::measureText(text, length, &w, &h);
  *width = float(w);
  *height = float(h);
}
