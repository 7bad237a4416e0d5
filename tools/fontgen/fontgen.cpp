// fontgen: renders a TrueType font into the game's bitmap font image.
//
// Output: a 32-bit TGA (type 2, rows bottom-first as ordinary TGA files store
// them) holding 256 character cells in a 16 x 16 grid, character c in grid
// column c & 15 and grid row c >> 4 with grid row 0 at the top of the picture.
// Glyphs are white with their coverage in alpha, so the text colour tints
// them. The top-right 2 x 2 texels of the picture are opaque white: solid
// rectangles sample the texel at (-1, -1), which wraps there.
//
// usage: fontgen FONT.ttf OUT.tga [cell_pixels]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int GRID = 16;            // cells per row and per column
constexpr int DEFAULT_CELL = 16;    // cell width and height in pixels
constexpr int FIRST_PRINTABLE = 32;
constexpr int LAST_ASCII = 126;
constexpr int FIRST_LATIN1 = 160;   // no-break space and up: Latin-1 supplement

struct Image {
  int width, height;
  std::vector<uint8_t> bgra;  // top-down picture rows
  uint8_t* pixel(int x, int y) { return &bgra[((size_t)y * width + x) * 4]; }
};

bool writeTga(const char* path, Image& img) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  uint8_t header[18] = {};
  header[2] = 2;  // uncompressed true colour
  header[12] = (uint8_t)(img.width & 0xFF);
  header[13] = (uint8_t)(img.width >> 8);
  header[14] = (uint8_t)(img.height & 0xFF);
  header[15] = (uint8_t)(img.height >> 8);
  header[16] = 32;
  header[17] = 8;  // 8 alpha bits, origin at the bottom left
  bool ok = fwrite(header, 1, sizeof header, f) == sizeof header;
  for (int y = img.height - 1; y >= 0 && ok; y--)
    ok = fwrite(img.pixel(0, y), 4, (size_t)img.width, f) == (size_t)img.width;
  ok = (fclose(f) == 0) && ok;
  return ok;
}

bool printable(int c) {
  return (c >= FIRST_PRINTABLE && c <= LAST_ASCII) || c > FIRST_LATIN1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: fontgen FONT.ttf OUT.tga [cell_pixels]\n");
    return 2;
  }
  const int cell = argc == 4 ? atoi(argv[3]) : DEFAULT_CELL;
  if (cell < 8 || cell > 128) {
    fprintf(stderr, "fontgen: cell size must be 8..128 pixels\n");
    return 2;
  }

  FT_Library ft;
  FT_Face face;
  if (FT_Init_FreeType(&ft) || FT_New_Face(ft, argv[1], 0, &face)) {
    fprintf(stderr, "fontgen: can't open font '%s'\n", argv[1]);
    return 1;
  }
  // Em size so that ascenders and descenders fit the cell with a row to spare.
  const int pixelSize = cell * 3 / 4;
  FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixelSize);
  const int baseline = cell - cell / 4;  // rows above the baseline, from the cell top

  Image img{GRID * cell, GRID * cell, {}};
  img.bgra.assign((size_t)img.width * img.height * 4, 0);

  for (int c = 0; c < 256; c++) {
    if (!printable(c)) continue;
    if (FT_Load_Char(face, (FT_ULong)c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int cellX = (c & 15) * cell, cellY = (c >> 4) * cell;
    // One free column on the left; the game measures the inked columns itself.
    const int x0 = cellX + 1;
    const int y0 = cellY + baseline - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; row++) {
      for (unsigned col = 0; col < bm.width; col++) {
        const int x = x0 + (int)col, y = y0 + (int)row;
        if (x < cellX || x >= cellX + cell - 1 || y < cellY || y >= cellY + cell) continue;
        const uint8_t a = bm.buffer[row * (unsigned)bm.pitch + col];
        if (!a) continue;
        uint8_t* p = img.pixel(x, y);
        p[0] = p[1] = p[2] = 255;
        p[3] = a;
      }
    }
  }

  // Opaque white corner for solid fills (character 15 is a control code).
  for (int y = 0; y < 2; y++)
    for (int x = img.width - 2; x < img.width; x++) {
      uint8_t* p = img.pixel(x, y);
      p[0] = p[1] = p[2] = p[3] = 255;
    }

  FT_Done_Face(face);
  FT_Done_FreeType(ft);
  if (!writeTga(argv[2], img)) {
    fprintf(stderr, "fontgen: can't write '%s'\n", argv[2]);
    return 1;
  }
  return 0;
}
