// The launcher's software GUI renderer: the GUI's drawing operations on a
// plain array of 32-bit pixels, with alpha-blended rectangles and a bitmap
// font drawn by pixel replication. No graphics device is involved.
//
// Pixels are 0xAARRGGBB words (bytes B, G, R, A in memory), rows top-down.
// Everything inside the loops is integer arithmetic on packed pixels;
// clipping is done once per rectangle and glyph.
#pragma once
#include <cstdint>

#include "cont/dynArray.h"
#include "font/glyphs.h"
#include "gui/gui.h"

constexpr int SWR_DEFAULT_UNIT = 8;  // the unit without a font

// A loaded font: its glyph rectangles and the image rows as the TGA reader
// delivers them (bottom row first).
struct SoftwareFont {
  FontMetrics metrics;
  dynArray<uint32_t> image;
};

class ISoftwareGuiRenderer : public IGuiRenderer {
 public:
  // Loads a font into the renderer's list; a failure is fatal.
  virtual SoftwareFont* loadFont(const char* fileName) = 0;
  virtual void setFont(SoftwareFont* font) = 0;
  virtual void setTarget(uint32_t* pixels, int pitchBytes, int width, int height) = 0;
  // Every pixel of the target set to the colour, without blending.
  virtual void clear(uint32_t argb) = 0;
};

class SoftwareGuiRenderer : public ISoftwareGuiRenderer {
 public:
  SoftwareGuiRenderer() = default;
  ~SoftwareGuiRenderer() override;
  SoftwareGuiRenderer(const SoftwareGuiRenderer&) = delete;
  SoftwareGuiRenderer& operator=(const SoftwareGuiRenderer&) = delete;

  int width() override { return targetW; }
  int height() override { return targetH; }
  int unit() override;
  void fillRect(float x0, float y0, float x1, float y1, uint32_t argb) override;
  void frameRect(float x0, float y0, float x1, float y1, uint32_t argb) override;
  void drawText(const char* text, int length, float x, float y, int hAlign, int vAlign, uint32_t argb,
                int size) override;
  void measureText(const char* text, int length, float* width, float* height, int size) override;

  SoftwareFont* loadFont(const char* fileName) override;
  void setFont(SoftwareFont* font) override { curFont = font; }
  void setTarget(uint32_t* pixels, int pitchBytes, int width, int height) override;
  void clear(uint32_t argb) override;

  // Blends the colour over the clipped rectangle (integer pixels, w x h).
  void blendRect(int x, int y, int w, int h, uint32_t argb);
  // One glyph as size x size blocks, its channels multiplied by the colour's.
  void drawGlyph(const GlyphRect& glyph, int x, int y, int size, uint32_t argb);

 private:
  uint32_t* buffer = nullptr;  // the target
  int pitch = 0;               // in pixels
  int targetW = 0, targetH = 0;
  // Every pixel's alpha byte is known to be 0 (cleared with such a colour;
  // blends only ever write 0), so transparent glyph texels need no write.
  bool alphaClear = false;
  dynArray<SoftwareFont*> fonts;
  SoftwareFont* curFont = nullptr;
};

// d + (c - d) x a / 255 per colour channel, rounded, with a = the colour's
// alpha; the result's alpha byte is 0.
inline uint32_t swrBlend(uint32_t dst, uint32_t argb) {
  const uint32_t a = argb >> 24;
  // Both ends are exact forms of the general case, and the common ones.
  if (a == 0) return dst & 0x00FFFFFF;
  if (a == 255) return argb & 0x00FFFFFF;
  const uint32_t na = 255 - a;
  // Red and blue in one word, green in another: (d x (255 - a) + c x a + 128)
  // per channel fits in 16 bits, and (t + (t >> 8)) >> 8 divides it by 255.
  uint32_t rb = (dst & 0x00FF00FF) * na + (argb & 0x00FF00FF) * a + 0x00800080;
  rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
  uint32_t g = (dst & 0x0000FF00) * na + (argb & 0x0000FF00) * a + 0x00008000;
  g = ((g + ((g >> 8) & 0x0000FF00)) >> 8) & 0x0000FF00;
  return rb | g;
}

// Each of the four channels of p multiplied by the colour's: p x (k + 1) >> 8.
inline uint32_t swrModulate(uint32_t p, uint32_t argb) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t pc = (p >> shift) & 0xFF, kc = (argb >> shift) & 0xFF;
    out |= ((pc * (kc + 1)) >> 8) << shift;
  }
  return out;
}
