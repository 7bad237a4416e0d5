/*
 * Draws the GUI in software into a caller-owned buffer of 32-bit pixels. `setTarget` must come
 * before any clearing or drawing. `clear` records whether the buffer was cleared to zero alpha,
 * and `drawGlyph` reads that flag. Text is handled in two steps: `measureText` sizes it, then
 * `drawText` aligns it and draws each glyph twice, first a shadow and then the glyph. Fonts come
 * from TGA files through `loadFont`; the renderer owns them and deletes them in its destructor.
 */
#include "swrender.h"

#include <cmath>
#include <cstring>

#include "misc/log.h"
#include "misc/tga.h"

namespace {

// Rounds half away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int roundToInt(float v) { return (int)lroundf(v); }

// A text length: -1 means up to the terminating zero; no text is empty.
int textLength(const char* text, int length) {
  // A null text has length 0 whatever length is passed.
  if (!text) return 0;
  return length < 0 ? (int)strlen(text) : length;
}

}  // namespace

SoftwareGuiRenderer::~SoftwareGuiRenderer() {
  for (SoftwareFont* f : fonts) delete f;
}

// The unit is the current font's cell height, or `SWR_DEFAULT_UNIT` before a font is set;
// `measureText` uses it as the line height.
int SoftwareGuiRenderer::unit() { return curFont ? curFont->metrics.cellHeight : SWR_DEFAULT_UNIT; }

void SoftwareGuiRenderer::setTarget(uint32_t* pixels, int pitchBytes, int width, int height) {
  buffer = pixels;
  // The pitch is kept in pixels. Example: a 640-pixel row of 2560 bytes gives a pitch of 640.
  pitch = pitchBytes / 4;
  targetW = width;
  targetH = height;
  // A new target is not known to be cleared, so the zero-alpha state is reset.
  alphaClear = false;
}

void SoftwareGuiRenderer::clear(uint32_t argb) {
  ASSERT(buffer);
  // Locals: stores through the pixel pointer could otherwise alias the sizes.
  const int w = targetW, h = targetH;
  // Set when the clear colour's alpha byte is zero; `main` clears with 0, so the flag is set on
  // every paint.
  alphaClear = (argb >> 24) == 0;
  // Example: 0 or 0x80808080 have four equal bytes and go through `memset`; 0xFF101010 does not
  // and is written pixel by pixel.
  const bool bytesAlike = argb == (argb & 0xFF) * 0x01010101u;  // e.g. 0: the library's memset is fastest
  for (int y = 0; y < h; y++) {
    uint32_t* row = buffer + (size_t)y * pitch;
    if (bytesAlike)
      memset(row, (int)(argb & 0xFF), (size_t)w * 4);
    else
      for (int x = 0; x < w; x++) row[x] = argb;
  }
}

void SoftwareGuiRenderer::blendRect(int x, int y, int w, int h, uint32_t argb) {
  ASSERT(buffer);
  // Clips to the target; a width or height of zero or less leaves nothing to draw.
  int x0 = x, y0 = y, x1 = x + w, y1 = y + h;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > targetW) x1 = targetW;
  if (y1 > targetH) y1 = targetH;
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t a = argb >> 24;
  for (int py = y0; py < y1; py++) {
    uint32_t* row = buffer + (size_t)py * pitch;
    // An opaque colour is stored directly, with its alpha byte cleared, instead of being blended.
    if (a == 255) {
      const uint32_t solid = argb & 0x00FFFFFF;
      for (int px = x0; px < x1; px++) row[px] = solid;
    } else {
      for (int px = x0; px < x1; px++) row[px] = swrBlend(row[px], argb);
    }
  }
}

// Corners are rounded and the far edge is exclusive. Example: 1.4 to 3.6 gives x 1 and width 3.
void SoftwareGuiRenderer::fillRect(float fx0, float fy0, float fx1, float fy1, uint32_t argb) {
  const int x = roundToInt(fx0), y = roundToInt(fy0);
  blendRect(x, y, roundToInt(fx1) - x, roundToInt(fy1) - y, argb);
}

// The corners are inclusive. Example: (0,0)-(2,2) draws 3-pixel rows at y 0 and y 2, and 1-pixel
// sides at y 1. A one-row frame gets side heights of -1, which draw nothing.
void SoftwareGuiRenderer::frameRect(float fx0, float fy0, float fx1, float fy1, uint32_t argb) {
  ASSERT(buffer);
  const int x0 = roundToInt(fx0), y0 = roundToInt(fy0), x1 = roundToInt(fx1), y1 = roundToInt(fy1);
  blendRect(x0, y0, x1 - x0 + 1, 1, argb);
  if (y1 != y0) blendRect(x0, y1, x1 - x0 + 1, 1, argb);
  blendRect(x0, y0 + 1, 1, y1 - y0 - 1, argb);
  if (x1 != x0) blendRect(x1, y0 + 1, 1, y1 - y0 - 1, argb);
}

void SoftwareGuiRenderer::drawGlyph(const GlyphRect& g, int x, int y, int size, uint32_t argb) {
  ASSERT(buffer);
  ASSERT(curFont);
  ASSERT(size >= 1);
  // Glyph width comes from its rectangle, but height is the font's shared cell height.
  const int srcW = g.right - g.left, srcH = curFont->metrics.cellHeight;
  const int w = targetW, h = targetH;
  int x0 = x, y0 = y, x1 = x + srcW * size, y1 = y + srcH * size;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > w) x1 = w;
  if (y1 > h) y1 = h;
  if (x0 >= x1 || y0 >= y1) return;
  const int imageW = curFont->metrics.imageWidth;
  const uint32_t* image = curFont->image.begin();
  // The source follows the clipping: a glyph cut at the left or top shows
  // its remaining part. Image rows run bottom-up, so the glyph's top row is
  // the last of its rectangle.
  const int firstCol = (x0 - x) / size, lastCol = (x1 - 1 - x) / size;
  for (int py = y0; py < y1; py++) {
    // (py-y)/size is the glyph row counted from the top, and it is mirrored from `g.bottom-1`
    // because the image is stored bottom-up.
    const uint32_t* src = image + (size_t)(g.bottom - 1 - (py - y) / size) * imageW + g.left;
    uint32_t* row = buffer + (size_t)py * pitch;
    for (int col = firstCol; col <= lastCol; col++) {
      int from = x + col * size, to = from + size;
      if (from < x0) from = x0;
      if (to > x1) to = x1;
      const uint32_t texel = src[col];
      if ((texel >> 24) == 0) {
        // Blending a transparent texel only clears the alpha byte.
        if (!alphaClear)
          for (int px = from; px < to; px++) row[px] &= 0x00FFFFFF;
      } else {
        // A visible texel is tinted by the colour first and then blended over the pixel.
        const uint32_t tinted = swrModulate(texel, argb);
        for (int px = from; px < to; px++) row[px] = swrBlend(row[px], tinted);
      }
    }
  }
}

void SoftwareGuiRenderer::measureText(const char* text, int length, float* width, float* height, int size) {
  const int n = textLength(text, length);
  int widest = 0, line = 0, lineFeeds = 0;
  for (int i = 0; i < n; i++) {
    const unsigned char c = (unsigned char)text[i];
    if (c == '\n') {
      lineFeeds++;
      line = 0;
      continue;
    }
    // Each character advances by its width plus one pixel, times size; with no font, the width
    // stays 0.
    if (curFont) line += size * (curFont->metrics.glyphs[c].right - curFont->metrics.glyphs[c].left + 1);
    if (line > widest) widest = line;
  }
  const int lineHeight = size * unit();
  // Example: "ab\n" measures one line, "ab\ncd" two lines and "" zero lines.
  const bool lastLineEmpty = n == 0 || text[n - 1] == '\n';
  *width = (float)widest;
  *height = (float)(lineHeight * lineFeeds + (lastLineEmpty ? 0 : lineHeight));
}

void SoftwareGuiRenderer::drawText(const char* text, int length, float x, float y, int hAlign, int vAlign,
                                   uint32_t argb, int size) {
  ASSERT(buffer);
  ASSERT(curFont);
  const int n = textLength(text, length);
  const int lineHeight = size * curFont->metrics.cellHeight;
  float w, h;
  measureText(text, n, &w, &h, size);
  // Example: with width 20, an `hAlign` of -1 starts at x, 0 at x-10 and 1 at x-20; `vAlign` works
  // the same way on the height.
  const int lineX = roundToInt(x) - (roundToInt(w) * (hAlign + 1)) / 2;
  int penX = lineX, penY = roundToInt(y) - (roundToInt(h) * (vAlign + 1)) / 2;
  // Black with half the colour's alpha.
  const uint32_t shadow = (argb >> 25) << 24;
  for (int i = 0; i < n; i++) {
    const unsigned char c = (unsigned char)text[i];
    if (c == '\n') {
      penY += lineHeight;
      penX = lineX;
      continue;
    }
    const GlyphRect& g = curFont->metrics.glyphs[c];
    // NUL and space draw nothing but still advance the pen.
    if (c != 0 && c != ' ') {
      drawGlyph(g, penX + 1, penY + 1, size, shadow);
      drawGlyph(g, penX, penY, size, argb);
    }
    // Uses the same advance as `measureText`, so the alignment computed above matches what is
    // drawn.
    penX += size * (g.right - g.left + 1);
  }
}

SoftwareFont* SoftwareGuiRenderer::loadFont(const char* fileName) {
  SoftwareFont* font = new SoftwareFont;
  int w = 0, h = 0;
  // The partly built font is freed before `fatal`.
  if (!loadTgaFile(fileName, w, h, font->image)) {
    delete font;
    fatal("can't load font from %s", fileName);
  }
  // The image's width and height must both be multiples of `FONT_GRID`.
  if (w % FONT_GRID != 0 || h % FONT_GRID != 0) {
    delete font;
    fatal("expected 16x16 font grid in %s, got %dx%d image", fileName, w, h);
  }
  measureGlyphs(font->image.begin(), w, h, font->metrics);
  // Kept so the destructor frees it; the caller must still pass it to `setFont`.
  fonts.push(font);
  return font;
}
