// The game's GUI renderer: draws GUI elements with the bitmap font's
// rectangles, frames and text. GUI coordinates have y growing down from the
// top; the font's grow up from the bottom, so every y becomes
// height - round(y) - 1 and the vertical alignment is negated.
#pragma once
#include "gui/gui.h"

class KilnGuiRenderer : public IGuiRenderer {
 public:
  // Where the target size comes from: the render layer's back buffer unless
  // a test gives its own.
  using SizeFn = void (*)(int* width, int* height);
  explicit KilnGuiRenderer(SizeFn size = nullptr) : sizeFn(size) {}

  int width() override;
  int height() override;
  int unit() override;  // the font's glyph unit
  void fillRect(float x0, float y0, float x1, float y1, uint32_t argb) override;
  void frameRect(float x0, float y0, float x1, float y1, uint32_t argb) override;
  void drawText(const char* text, int length, float x, float y, int hAlign, int vAlign, uint32_t argb,
                int size) override;
  void measureText(const char* text, int length, float* width, float* height, int size) override;

 private:
  void targetSize(int* width, int* height);
  SizeFn sizeFn;
};
