// Glyph measurement of a 16 x 16 bitmap font image, without any device: the
// game's font and the launcher's software renderer measure glyphs alike.
#pragma once
#include <cstdint>

constexpr int FONT_GRID = 16;  // cells per row and per column
constexpr int FONT_GLYPHS = 256;

// Glyph rectangle in image pixels (rows in storage order, bottom row first);
// right and bottom are exclusive.
struct GlyphRect {
  int32_t left, top, right, bottom;
};

struct FontMetrics {
  int imageWidth, imageHeight;
  int cellWidth, cellHeight;  // the glyph unit is the cell height
  GlyphRect glyphs[FONT_GLYPHS];
};

// Measures every glyph of a font image (pixels as read from the TGA file:
// B, G, R, A bytes in one word, rows bottom-first): the inked columns of its
// cell by non-zero alpha; an empty cell gets half a cell's width. Code c
// lies in column c & 15 and, from the top of the picture, row c >> 4. The
// image size must be a multiple of 16 both ways.
void measureGlyphs(const uint32_t* pixels, int width, int height, FontMetrics& out);
