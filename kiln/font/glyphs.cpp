/*
 * Measures every one of the 256 cells of a bottom-row-first image by scanning its columns for
 * non-zero alpha, and fills FontMetrics with the cell size and one rectangle per code, right and
 * bottom exclusive.
 */
#include "font/glyphs.h"

#include <cstddef>

namespace {
constexpr uint32_t ALPHA_MASK = 0xFF000000u;
}

void measureGlyphs(const uint32_t* pixels, int width, int height, FontMetrics& out) {
  out.imageWidth = width;
  out.imageHeight = height;
  const int cw = width / FONT_GRID, ch = height / FONT_GRID;
  out.cellWidth = cw;
  out.cellHeight = ch;
  for (int c = 0; c < FONT_GLYPHS; c++) {
    const int x0 = cw * (c & 15);
    // Code 0 sits in the top grid row, which is the last stored row: with ch 8, c 0 gives top 120
    // and c 255 gives 0.
    const int top = (FONT_GRID - 1 - (c >> 4)) * ch;
    auto columnInked = [&](int x) {
      for (int y = top; y < top + ch; y++)
        if (pixels[(size_t)y * width + x] & ALPHA_MASK) return true;
      return false;
    };
    int left = -1, right = -1;
    for (int x = x0; x < x0 + cw && left < 0; x++)
      if (columnInked(x)) left = x;
    for (int x = x0 + cw - 1; x >= x0 && right < 0; x--)
      if (columnInked(x)) right = x;
    if (left < 0) {
      left = x0;
      right = left + cw / 2;
    }
    out.glyphs[c] = GlyphRect{left, top, right + 1, top + ch};
  }
}
