#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "misc/tga.h"
#include "swrender.h"

// The software renderer on plain memory: the blend rule, clipped fills and
// frames, glyphs with their shadow, text measurement and font loading.
namespace {

// A font image with 4 x 8 pixel cells: glyph 'A' is inked in its first three
// columns with a different colour per pixel (and one transparent hole), 'b'
// in one column only; every other cell is empty (half a cell wide).
constexpr int CELL_W = 4, CELL_H = 8;

uint32_t glyphPixel(int col, int rowFromTop) {
  if (col == 0 && rowFromTop == 0) return 0;  // outside the shadow: only the alpha byte clears
  return 0xFF000000u | (uint32_t)(col * 60 + 10) << 16 | (uint32_t)(rowFromTop * 30 + 5) << 8 | 0x40;
}

std::string writeTestFont(const char* name, int width = CELL_W * 16, int height = CELL_H * 16) {
  std::vector<uint32_t> image((size_t)width * height, 0);
  auto ink = [&](int code, int cols) {
    const int x0 = (code & 15) * CELL_W, topRow = (code >> 4) * CELL_H;  // from the top of the picture
    for (int r = 0; r < CELL_H; r++)
      for (int c = 0; c < cols; c++) {
        const int storageRow = height - 1 - (topRow + r);  // the file stores rows bottom-up
        image[(size_t)storageRow * width + x0 + c] = glyphPixel(c, r);
      }
  };
  if (width == CELL_W * 16 && height == CELL_H * 16) {
    ink('A', 3);
    ink('b', 1);
  }
  const std::string path = std::string(::testing::TempDir()) + name;
  EXPECT_TRUE(saveTgaFile(path.c_str(), width, height, image.data()));
  return path;
}

// The plain rule: d + (c - d) x a / 255, rounded to nearest.
uint32_t plainBlend(uint32_t d, uint32_t c) {
  const double a = (c >> 24) / 255.0;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double dc = (d >> shift) & 0xFF, cc = (c >> shift) & 0xFF;
    out |= (uint32_t)std::lround(dc + (cc - dc) * a) << shift;
  }
  return out;
}

TEST(SwBlend, MatchesThePlainFormulaForEveryAlpha) {
  const uint32_t colours[] = {0x00FF8000, 0x00000000, 0x00FFFFFF, 0x00123456, 0x00FE01C8};
  const uint32_t targets[] = {0xFF000000, 0x00FFFFFF, 0x7F80FF01, 0xAA9C3DE2};
  for (uint32_t a = 0; a <= 255; a++)
    for (uint32_t c : colours)
      for (uint32_t d : targets) {
        const uint32_t colour = a << 24 | c;
        ASSERT_EQ(swrBlend(d, colour), plainBlend(d, colour)) << std::hex << "d " << d << " colour " << colour;
      }
  // Every channel value against every other, at every alpha, through one channel.
  for (uint32_t a = 0; a <= 255; a += 1)
    for (uint32_t c = 0; c <= 255; c++)
      for (uint32_t d = 0; d <= 255; d += 3) {
        const uint32_t colour = a << 24 | c << 8;
        ASSERT_EQ(swrBlend(d << 8, colour), plainBlend(d << 8, colour)) << a << " " << c << " " << d;
      }
  EXPECT_EQ(swrBlend(0xFF123456, 0x00FFFFFF), 0x00123456u);  // alpha 0 keeps the colour, clears alpha
  EXPECT_EQ(swrBlend(0xFF123456, 0xFF654321), 0x00654321u);  // alpha 255 replaces
}

class SwRender : public ::testing::Test {
 protected:
  static constexpr int W = 12, H = 10;
  static constexpr uint32_t BACKGROUND = 0x11223344;

  void SetUp() override {
    pixels.assign(W * H, BACKGROUND);
    r.setTarget(pixels.data(), W * 4, W, H);
  }
  uint32_t at(int x, int y) const { return pixels[y * W + x]; }
  // Pixels that differ from the background, as a W x H picture of '#' and '.'.
  std::string touched() const {
    std::string s;
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) s += at(x, y) == BACKGROUND ? '.' : '#';
      s += '\n';
    }
    return s;
  }
  static std::string rect(int x0, int y0, int x1, int y1) {  // the expected picture, ends exclusive
    std::string s;
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) s += x >= x0 && x < x1 && y >= y0 && y < y1 ? '#' : '.';
      s += '\n';
    }
    return s;
  }

  SoftwareGuiRenderer r;
  std::vector<uint32_t> pixels;
};

TEST_F(SwRender, FillsAreRoundedAndClippedAtEveryEdge) {
  struct Case {
    float x0, y0, x1, y1;
    int ex0, ey0, ex1, ey1;  // covered pixels
  } cases[] = {
      {2, 3, 5, 7, 2, 3, 5, 7},
      {1.6f, 2.4f, 4.5f, 3.49f, 2, 2, 5, 3},  // rounded to the nearest pixel
      {-3, 2, 4, 5, 0, 2, 4, 5},              // left
      {8, 2, 20, 5, 8, 2, 12, 5},             // right
      {2, -4, 5, 3, 2, 0, 5, 3},              // top
      {2, 6, 5, 99, 2, 6, 5, 10},             // bottom
      {-5, -5, 50, 50, 0, 0, 12, 10},         // all of it
      {-9, 2, -1, 5, 0, 0, 0, 0},             // wholly outside
      {13, 2, 20, 5, 0, 0, 0, 0},
      {2, 5, 5, 5, 0, 0, 0, 0},               // empty
      {5, 5, 2, 8, 0, 0, 0, 0},               // reversed
  };
  for (const Case& c : cases) {
    SetUp();
    r.fillRect(c.x0, c.y0, c.x1, c.y1, 0xFF00FF00);
    EXPECT_EQ(touched(), rect(c.ex0, c.ey0, c.ex1, c.ey1)) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
  }
  SetUp();
  r.fillRect(0, 0, 1, 1, 0x80FFFFFF);
  EXPECT_EQ(at(0, 0), plainBlend(BACKGROUND, 0x80FFFFFF));
}

TEST_F(SwRender, FramesDrawTheirOutlineInclusiveAndClipped) {
  r.frameRect(1, 1, 4, 3, 0xFFFFFFFF);  // rows 1 and 3 from x 1 to 4, columns 1 and 4 between
  std::string expected = rect(0, 0, 0, 0);
  for (int x = 1; x <= 4; x++) expected[1 * (W + 1) + x] = expected[3 * (W + 1) + x] = '#';
  expected[2 * (W + 1) + 1] = expected[2 * (W + 1) + 4] = '#';
  EXPECT_EQ(touched(), expected);

  SetUp();
  r.frameRect(-2, 8, 20, 12, 0xFFFFFFFF);  // only its top row lies inside
  EXPECT_EQ(touched(), rect(0, 8, 12, 9));
}

TEST_F(SwRender, TextMeasuresLinesOfGlyphWidths) {
  r.setFont(r.loadFont(writeTestFont("measure.tga").c_str()));
  EXPECT_EQ(r.unit(), CELL_H);
  struct Case {
    const char* text;
    int length, size;
    float w, h;
  } cases[] = {
      // 'A' is 3 columns wide (advance 4), 'b' 1 (advance 2), an empty cell 3 (advance 4)
      {"Ab", -1, 1, 6, 8},
      {"ab\n", -1, 1, 6, 8},      // a line feed ends the only line
      {"ab\nc", -1, 1, 6, 16},
      {"\n\n", -1, 1, 0, 16},
      {"", -1, 1, 0, 0},
      {nullptr, -1, 1, 0, 0},
      {"AAAA", 2, 2, 16, 16},     // the length limits; size 2 doubles both
  };
  for (const Case& c : cases) {
    float w = -1, h = -1;
    r.measureText(c.text, c.length, &w, &h, c.size);
    EXPECT_EQ(w, c.w) << (c.text ? c.text : "(null)");
    EXPECT_EQ(h, c.h) << (c.text ? c.text : "(null)");
  }
}

// Glyph pixels and their shadow, drawn into a large buffer and into the
// small target at the same place: the small one must be the large one cut.
class SwGlyphs : public ::testing::Test {
 protected:
  static constexpr int W = 16, H = 16, PAD = 32;
  void SetUp() override { path = writeTestFont("glyphs.tga"); }

  std::vector<uint32_t> draw(int w, int h, float x, float y, const char* text, int size, int hAlign = -1,
                             int vAlign = -1) {
    SoftwareGuiRenderer r;
    r.setFont(r.loadFont(path.c_str()));
    std::vector<uint32_t> buffer((size_t)w * h, 0xFF808080);
    r.setTarget(buffer.data(), w * 4, w, h);
    r.drawText(text, -1, x, y, hAlign, vAlign, 0xC0FFFF80, size);
    return buffer;
  }
  std::string path;
};

TEST_F(SwGlyphs, GlyphsAreTintedBlocksWithAShadowAndClipAtEveryEdge) {
  // Unclipped: every font pixel a 2 x 2 block, tinted by the colour and
  // blended with its own alpha; the shadow one pixel right and down.
  const std::vector<uint32_t> big = draw(W + 2 * PAD, H + 2 * PAD, PAD + 3, PAD + 1, "A", 2);
  const int bw = W + 2 * PAD;
  auto bigAt = [&](int x, int y) { return big[(size_t)(y + PAD) * bw + x + PAD]; };
  const uint32_t shadowColour = 0x60000000;  // black, half of the colour's alpha
  // The glyph at (3, 1) covers 6 x 16 pixels, its shadow the same at (4, 2).
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 12; x++) {
      uint32_t expected = 0xFF808080;
      if (x >= 4 && x < 10 && y >= 2 && y < 18)
        expected = swrBlend(expected, swrModulate(glyphPixel((x - 4) / 2, (y - 2) / 2), shadowColour));
      if (x >= 3 && x < 9 && y >= 1 && y < 17)
        expected = swrBlend(expected, swrModulate(glyphPixel((x - 3) / 2, (y - 1) / 2), 0xC0FFFF80));
      ASSERT_EQ(bigAt(x, y), expected) << x << "," << y;
    }

  // Clipped at each edge: the target shows exactly its part of the picture.
  const struct {
    int x, y;
  } places[] = {{-3, 2}, {-6, -9}, {10, 4}, {5, -7}, {5, 9}, {13, 13}, {-40, 0}, {0, 40}};
  for (auto p : places) {
    const std::vector<uint32_t> small = draw(W, H, (float)p.x, (float)p.y, "A", 2);
    const std::vector<uint32_t> ref = draw(W + 2 * PAD, H + 2 * PAD, (float)(p.x + PAD), (float)(p.y + PAD), "A", 2);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        ASSERT_EQ(small[y * W + x], ref[(size_t)(y + PAD) * bw + x + PAD]) << "at " << p.x << "," << p.y;
  }
}

TEST_F(SwGlyphs, ACleanedTargetGivesTheSamePicture) {
  // After a clear with alpha 0 the renderer skips the transparent texels:
  // the colours must be those of the full blend, and every alpha stays 0.
  const std::vector<uint32_t> full = draw(W, H, 2, 3, "Ab", 2);
  SoftwareGuiRenderer r;
  r.setFont(r.loadFont(path.c_str()));
  std::vector<uint32_t> cleared((size_t)W * H);
  r.setTarget(cleared.data(), W * 4, W, H);
  r.clear(0x00808080);
  r.drawText("Ab", -1, 2, 3, -1, -1, 0xC0FFFF80, 2);
  for (int i = 0; i < W * H; i++) {
    ASSERT_EQ(cleared[i] >> 24, 0u) << i;
    ASSERT_EQ(cleared[i], full[i] & 0x00FFFFFF) << i;
  }
}

TEST_F(SwGlyphs, AlignmentAndAdvanceFollowTheMeasure) {
  // "bA" at size 2: b is 1 column (advance 4), A starts 4 pixels later.
  const std::vector<uint32_t> left = draw(W, H, 0, 0, "bA", 2);
  EXPECT_NE(left[2 * W + 4] & 0x00FFFFFF, 0x808080u);  // A's first column
  EXPECT_EQ(left[0 * W + 2], 0xFF808080u);   // the gap after b
  // Right and bottom aligned at (16, 16): the 12 x 16 block ends at the corner.
  const std::vector<uint32_t> corner = draw(W, H, 16, 16, "bA", 2, 1, 1);
  EXPECT_NE(corner[2 * W + 4] & 0x00FFFFFF, 0x808080u);  // b at 16 - 12
  EXPECT_NE(corner[2 * W + 8] & 0x00FFFFFF, 0x808080u);  // A at 16 - 12 + 4
}

using SwRenderDeathTest = SwRender;
TEST_F(SwRenderDeathTest, BadFontsAndMissingTargetsAreFatal) {
  const std::string grid = writeTestFont("grid250.tga", 250, 256);
  EXPECT_EXIT(r.loadFont(grid.c_str()), ::testing::ExitedWithCode(100),
              "expected 16x16 font grid in .*grid250.tga, got 250x256 image");
  EXPECT_EXIT(r.loadFont("/nonexistent/font.tga"), ::testing::ExitedWithCode(100),
              "can't load font from /nonexistent/font.tga");
  EXPECT_EXIT(r.drawText("A", -1, 0, 0, 0, 0, 0xFFFFFFFF, 1), ::testing::ExitedWithCode(100),
              R"(failed ASSERT\(curFont\))");
  SoftwareGuiRenderer noTarget;
  EXPECT_EXIT(noTarget.fillRect(0, 0, 1, 1, 0xFFFFFFFF), ::testing::ExitedWithCode(100),
              R"(failed ASSERT\(buffer\))");
}

}  // namespace
