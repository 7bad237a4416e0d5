// The bitmap font and text drawing.
//
// One proportional font from "font.tga": 256 character cells in a 16 x 16
// grid, image rows kept in file order (bottom row first). Each glyph's inked
// width is measured once at load. Glyph quads and solid rectangles are
// batched into one dynamic vertex buffer of 1024 quads and scaled by an
// integer factor that follows the back-buffer height. The module also draws
// the full-screen progress display (show_progress).
//
// Screen coordinates are back-buffer pixels with the origin at the bottom
// left and y up.
#pragma once
#include <cstdint>

#include "font/glyphs.h"

constexpr int FONT_MAX_QUADS = 1024;          // quads per batch (one draw call)
constexpr int FONT_QUAD_VERTICES = 6;         // two triangles
constexpr int FONT_VERTEX_BYTES = 12;
constexpr int FONT_BUFFER_BYTES = FONT_MAX_QUADS * FONT_QUAD_VERTICES * FONT_VERTEX_BYTES;  // 73728
constexpr int FONT_SCALE_LINES = 30;          // scale = height / (glyph unit x 30)
constexpr int PROGRESS_TEXT_SIZE = 256;
constexpr const char* FONT_FILE_NAME = "font.tga";

constexpr uint32_t PROGRESS_BACKGROUND = 0xFF000A28;
constexpr uint32_t PROGRESS_BAR_BACK = 0xFF000000;
constexpr uint32_t PROGRESS_BAR_FILL = 0xFF32960A;

// A batched vertex: position and texel coordinates as 16-bit integers.
struct FontVertex {
  int16_t x, y;
  uint32_t color;  // ARGB
  int16_t u, v;    // texels of the font image; (-1, -1) fills solid
};
static_assert(sizeof(FontVertex) == FONT_VERTEX_BYTES, "font vertices are 12 bytes");

struct TextStyle {
  int32_t lineSpacing;
  int32_t charSpacing;
  int32_t scale;
};

// back-buffer height / (glyph unit x 30), at least 1.
int fontScaleFor(int backBufferHeight, int glyphUnit);

// Reads font.tga and measures it, without the device: fatal "can't load
// font.tga" or "expected 16x16 font grid in font.tga, got %dx%d image".
void loadFontImage(const char* fileName);
// The full load of start-up: image, metrics, scale (logged), texture,
// shader "font.sh" and vertex buffer.
void loadFont();
// After a device reset: the scale for the new back-buffer height.
void rescaleFont();
// Frees the vertex buffer, the shader and the texture (and the image).
// Must run while the device is still open.
void releaseFont();

const FontMetrics& fontMetrics();
int fontGlyphUnit();
// The current style (scale, character and line spacing).
TextStyle& textStyle();
void pushTextStyle();
void popTextStyle();

void beginText();
void flushText();
void endText();

// Width of the widest line and the height of the block; length -1 measures
// up to the terminating zero.
void measureText(const char* text, int length, int* width, int* height);
// Alignments: horizontal -1 left of x... 1 right edge at x; vertical -1
// bottom at y, 0 centred, 1 top at y.
void drawText(const char* text, int length, int x, int y, int hAlign, int vAlign, uint32_t argb);
void drawRect(int x0, int y0, int x1, int y1, uint32_t argb);
// Four one-pixel rectangles along the edges.
void drawFrame(int x0, int y0, int x1, int y1, uint32_t argb);

// Copies the message and the fraction (negative: no bar) and draws and
// presents one progress frame at once.
void show_progress(const char* text, float fraction);
const char* progressText();
float progressFraction();
// The progress frame's drawing (the callback of the message frame).
void drawProgressScreen();

// What the batch does on the device. The default goes to the render layer;
// tests put plain memory behind it.
struct TextBackend {
  void (*beginState)();                   // shader, texture, constants, states
  FontVertex* (*lock)();                  // room for FONT_MAX_QUADS quads
  void (*unlockAndDraw)(int quadCount);   // unlock, then draw the quads
  void (*endState)();                     // restores the states
  void (*screenSize)(int* width, int* height);
  void (*clearAndTarget)(uint32_t argb);  // back buffer, clear colour
  void (*presentMessage)(void (*draw)()); // draw, end the scene and present
};
void setTextBackend(const TextBackend* backend);  // null: the render layer
// Whether a batch is open.
bool textBatchOpen();
