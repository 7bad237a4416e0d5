/*
 * Tests the font module by writing a synthetic 256 x 256 font picture as a TGA file, loading it,
 * and sending the text batch to a memory backend that records draws, quads, clears and presents.
 * The fixture inks a few cells ('A', 'B', 'C') and fixes the style at scale 1. The tests then
 * check glyph rectangles, measurement, alignment, shadows, batching, the style stack and the
 * progress screen. Death tests check that bad font files and batch misuse end the program with
 * exit code 100.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "font/font.h"

namespace {

// ---- a font image written as a TGA file ------------------------------------

struct FontImage {
  int w, h;
  std::vector<uint32_t> px;  // storage order: rows bottom-first
  // Pixels start white with zero alpha; ink sets full alpha.
  FontImage(int w_, int h_) : w(w_), h(h_), px((size_t)w_ * h_, 0x00FFFFFFu) {}
  // Inks columns [x0, x1] (cell-relative) of character c on one cell row.
  void ink(int c, int x0, int x1, int cellRow = 5) {
    const int cw = w / 16, ch = h / 16;
    // Rows are stored bottom-first, so grid row c >> 4 is storage cell row 15 - (c >> 4): for 'A'
    // (0x41) top is 11 * 16 = 176 and its columns start at 16.
    const int top = (15 - (c >> 4)) * ch;
    for (int x = x0; x <= x1; x++) px[(size_t)(top + cellRow) * w + (c & 15) * cw + x] = 0xFFFFFFFFu;
  }
};

std::string writeTga(const FontImage& img, const char* name) {
  std::string path = std::string(::testing::TempDir()) + name;
  FILE* f = fopen(path.c_str(), "wb");
  // The same layout readTga checks: type 2 at byte 2, little-endian sizes at bytes 12 to 15, 32
  // bits at byte 16; the pixels follow in px's storage order.
  uint8_t header[18] = {};
  header[2] = 2;
  header[12] = (uint8_t)img.w;
  header[13] = (uint8_t)(img.w >> 8);
  header[14] = (uint8_t)img.h;
  header[15] = (uint8_t)(img.h >> 8);
  header[16] = 32;
  fwrite(header, 1, sizeof header, f);
  fwrite(img.px.data(), 4, img.px.size(), f);
  fclose(f);
  return path;
}

// ---- plain memory behind the text batch -------------------------------------

struct Recorder {
  // Sized for one full batch; the draw callback copies n quads of six vertices each out of it into
  // quads.
  FontVertex buffer[FONT_MAX_QUADS * FONT_QUAD_VERTICES];
  std::vector<int> draws;                // quads per draw call
  std::vector<std::array<FontVertex, 6>> quads;  // everything drawn, in order
  std::vector<uint32_t> clears;
  int width = 1280, height = 720;
  int presents = 0;
};
// The backend's lambdas capture nothing, so they reach the fixture's Recorder through this
// pointer, which is set in SetUp and cleared in TearDown.
Recorder* rec = nullptr;

const TextBackend MEMORY_BACKEND = {
    [] {},
    [] { return rec->buffer; },
    [](int n) {
      rec->draws.push_back(n);
      for (int i = 0; i < n; i++) {
        std::array<FontVertex, 6> q;
        memcpy(q.data(), rec->buffer + i * 6, sizeof q);
        rec->quads.push_back(q);
      }
    },
    [] {},
    [](int* w, int* h) {
      *w = rec->width;
      *h = rec->height;
    },
    [](uint32_t argb) { rec->clears.push_back(argb); },
    [](void (*draw)()) {
      // Runs the draw function at once, so whatever show_progress draws inside the present is
      // recorded.
      rec->presents++;
      draw();
    },
};

// Character 'A' is 7 columns wide (cell columns 2..8), 'B' 4 (1..4), 'C' 1
// (column 0); every other cell is empty.
constexpr int A_WIDTH = 7, B_WIDTH = 4, C_WIDTH = 1;

class FontTest : public ::testing::Test {
 protected:
  Recorder r;
  void SetUp() override {
    rec = &r;
    setTextBackend(&MEMORY_BACKEND);
    FontImage img(256, 256);
    img.ink('A', 2, 8);
    // 'B' gets ink on two cell rows, in columns 1..4 and 3, so its span is their union.
    img.ink('B', 1, 4, 0);
    img.ink('B', 3, 3, 15);
    img.ink('C', 0, 0);
    loadFontImage(writeTga(img, "font_ok.tga").c_str());
    // TextStyle fields run line spacing, character spacing, scale; scale 1 makes measured sizes
    // plain pixels.
    textStyle() = TextStyle{0, 0, 1};
  }
  void TearDown() override {
    setTextBackend(nullptr);
    rec = nullptr;
  }
  // For example, 'A' at scale 1 with no spacing advances 1 * (7 + 1) + 0 = 8.
  static int advance(int inkWidth, const TextStyle& s) { return s.scale * (inkWidth + 1) + s.charSpacing; }
  // Bounding box of the glyph quads (not the shadows) drawn so far.
  void glyphBounds(int* x0, int* y0, int* x1, int* y1) {
    *x0 = *y0 = 1 << 30;
    *x1 = *y1 = -(1 << 30);
    // Each character draws a shadow and then a glyph, so the glyphs are the odd-numbered quads.
    for (size_t i = 1; i < r.quads.size(); i += 2)
      for (const FontVertex& v : r.quads[i]) {
        *x0 = std::min(*x0, (int)v.x), *x1 = std::max(*x1, (int)v.x);
        *y0 = std::min(*y0, (int)v.y), *y1 = std::max(*y1, (int)v.y);
      }
  }
};

TEST_F(FontTest, GlyphRectanglesFollowTheInkInStorageOrder) {
  const FontMetrics& m = fontMetrics();
  EXPECT_EQ(m.cellWidth, 16);
  EXPECT_EQ(m.cellHeight, 16);
  EXPECT_EQ(fontGlyphUnit(), 16);
  // 'A' = 0x41: grid column 1, grid row 4, which is storage row (15 - 4) x 16.
  const GlyphRect& a = m.glyphs['A'];
  EXPECT_EQ(a.left, 16 + 2);
  // Right is exclusive: ink in cell columns 2..8 of grid column 1 ends at 16 + 8 + 1 = 25.
  EXPECT_EQ(a.right, 16 + 8 + 1);
  EXPECT_EQ(a.top, 11 * 16);
  EXPECT_EQ(a.bottom, 12 * 16);
  // Ink on different rows of a cell still counts for the columns.
  EXPECT_EQ(m.glyphs['B'].left, 2 * 16 + 1);
  EXPECT_EQ(m.glyphs['B'].right, 2 * 16 + 5);
  EXPECT_EQ(m.glyphs['C'].right - m.glyphs['C'].left, C_WIDTH);
  // Character 0 sits at the top left of the picture: the last cell row in storage.
  EXPECT_EQ(m.glyphs[0].top, 240);
  EXPECT_EQ(m.glyphs[255].top, 0);
  EXPECT_EQ(m.glyphs[255].left, 240);
}

TEST_F(FontTest, EmptyCellAdvancesHalfACellPlusTwo) {
  struct Case {
    int scale, charSpacing, expected;
  } cases[] = {{1, 0, 16 / 2 + 2}, {2, 0, 2 * (16 / 2 + 2)}, {3, 4, 3 * 10 + 4}};
  // An empty cell advances scale * (16 / 2 + 2) + charSpacing, e.g. 3 * 10 + 4 = 34.
  for (const Case& c : cases) {
    textStyle() = TextStyle{0, c.charSpacing, c.scale};
    for (const char* text : {" ", "\x01", "\xFF"}) {
      int w = 0, h = 0;
      measureText(text, -1, &w, &h);
      EXPECT_EQ(w, c.expected) << "scale " << c.scale << " char " << (int)(uint8_t)text[0];
    }
  }
  // A space is measured but never drawn.
  beginText();
  drawText("  ", -1, 10, 10, -1, -1, 0xFFFFFFFF);
  endText();
  EXPECT_TRUE(r.quads.empty());
}

TEST(FontScale, FollowsTheBackBufferHeight) {
  struct Case {
    int height, unit, scale;
  } cases[] = {{720, 16, 1}, {1440, 16, 3}, {960, 16, 2}, {200, 16, 1}, {0, 16, 1}, {1439, 16, 2}, {1080, 12, 3}};
  // With a 16-pixel unit, 1440 gives 3, 1439 and 960 give 2, and 720, 200 and 0 give 1; with unit
  // 12, 1080 gives 3.
  for (const Case& c : cases) EXPECT_EQ(fontScaleFor(c.height, c.unit), c.scale) << c.height << "/" << c.unit;
}

TEST_F(FontTest, RescaleUsesTheScreenHeightAndLogsIt) {
  r.height = 1440;
  ::testing::internal::CaptureStdout();
  rescaleFont();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "font scale: 3\n");
  EXPECT_EQ(textStyle().scale, 3);
}

TEST_F(FontTest, MeasuresLinesAndTrailingLineFeeds) {
  struct Case {
    const char* text;
    int length, width, height;
  } cases[] = {
      {"AB", -1, advance(A_WIDTH, {}) , 16},
      {"AB\n", -1, 0, 16},
      {"AB\nC", -1, 0, 32},
      {"C\nAB", -1, 0, 32},
      {"", -1, 0, 0},
      {"\n", -1, 0, 16},
      {"AB\nC", 2, 0, 16},  // the length cuts the text
  };
  // 'AB' measures 8 + 5 = 13 at scale 1, and every case whose widest line is 'AB' gets this width.
  const int ab = advance(A_WIDTH, TextStyle{0, 0, 1}) + advance(B_WIDTH, TextStyle{0, 0, 1});
  cases[0].width = cases[1].width = cases[2].width = cases[3].width = cases[6].width = ab;
  for (const Case& c : cases) {
    int w = -1, h = -1;
    measureText(c.text, c.length, &w, &h);
    EXPECT_EQ(w, c.width) << '"' << c.text << '"';
    EXPECT_EQ(h, c.height) << '"' << c.text << '"';
  }
  // Scale and spacings enter every character and every line feed.
  textStyle() = TextStyle{5, 3, 2};
  int w = 0, h = 0;
  measureText("AB\nC", -1, &w, &h);
  // With line spacing 5, character spacing 3 and scale 2, the width is 2 * 8 + 3 + 2 * 5 + 3 = 32
  // and the height is 16 * 2 + 5 + 16 * 2 = 69, so line spacing falls only between lines.
  EXPECT_EQ(w, 2 * (A_WIDTH + 1) + 3 + 2 * (B_WIDTH + 1) + 3);
  EXPECT_EQ(h, 2 * 16 + 5 + 2 * 16);
}

TEST_F(FontTest, AlignmentsPlaceTheBlockAroundThePoint) {
  int w = 0, h = 0;
  // Alignment -1 puts the block's left edge at x and its bottom at y (y grows upward, so the top
  // is at y + h); 1 puts the right edge or the top there; 0 centres, e.g. x - w / 2.
  measureText("AB\nC", -1, &w, &h);
  const int x = 400, y = 300;
  struct Case {
    int hAlign, vAlign;
    int left, top;  // where the block's left edge and top should be
  } cases[] = {
      {-1, -1, x, y + h}, {1, 1, x - w, y}, {0, 0, x - w / 2, y + h - h / 2}, {-1, 1, x, y}, {1, -1, x - w, y + h},
  };
  for (const Case& c : cases) {
    r.quads.clear();
    beginText();
    drawText("AB\nC", -1, x, y, c.hAlign, c.vAlign, 0xFFFFFFFF);
    endText();
    ASSERT_EQ(r.quads.size(), 6u);
    int x0, y0, x1, y1;
    glyphBounds(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, c.left) << c.hAlign << "," << c.vAlign;
    EXPECT_EQ(y1, c.top) << c.hAlign << "," << c.vAlign;
    EXPECT_EQ(y0, c.top - h) << c.hAlign << "," << c.vAlign;
    // The last glyph of the widest line ends one pixel before the advance.
    EXPECT_EQ(x1, c.left + w - 1);
  }
}

TEST_F(FontTest, GlyphQuadHasShadowAndTexels) {
  beginText();
  drawText("A", -1, 10, 20, -1, -1, 0x80336699);
  endText();
  ASSERT_EQ(r.quads.size(), 2u);
  const GlyphRect& g = fontMetrics().glyphs['A'];
  const auto& shadow = r.quads[0];
  const auto& glyph = r.quads[1];
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(glyph[i].color, 0x80336699u);
    // The shadow is black at alpha 0x40, one pixel right and one pixel down, and it uses the
    // glyph's texels.
    EXPECT_EQ(shadow[i].color, 0x40000000u);
    EXPECT_EQ(shadow[i].x, glyph[i].x + 1);
    EXPECT_EQ(shadow[i].y, glyph[i].y - 1);
    EXPECT_EQ(shadow[i].u, glyph[i].u);
    EXPECT_EQ(shadow[i].v, glyph[i].v);
    // The bottom of the quad samples the glyph's first storage row.
    EXPECT_EQ(glyph[i].u, glyph[i].x == 10 ? g.left : g.right);
    EXPECT_EQ(glyph[i].v, glyph[i].y == 20 ? g.top : g.bottom);
  }
}

TEST_F(FontTest, RectanglesAndFramesFillSolid) {
  beginText();
  drawRect(5, 6, 50, 60, 0xFF112233);
  drawFrame(0, 0, 10, 20, 0xFFFFFFFF);
  endText();
  // One quad for the rectangle and four one-pixel strips for the frame, all marked untextured by u
  // = v = -1.
  ASSERT_EQ(r.quads.size(), 5u);
  for (const auto& q : r.quads)
    for (const FontVertex& v : q) {
      EXPECT_EQ(v.u, -1);
      EXPECT_EQ(v.v, -1);
    }
  int area = 0;
  for (size_t i = 1; i < 5; i++) {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    for (const FontVertex& v : r.quads[i]) {
      x0 = std::min(x0, (int)v.x), x1 = std::max(x1, (int)v.x);
      y0 = std::min(y0, (int)v.y), y1 = std::max(y1, (int)v.y);
    }
    EXPECT_TRUE(x1 - x0 == 1 || y1 - y0 == 1);
    EXPECT_GE(x0, 0);
    EXPECT_LE(x1, 10);
    EXPECT_GE(y0, 0);
    EXPECT_LE(y1, 20);
    area += (x1 - x0) * (y1 - y0);
  }
  // Two 10 x 1 strips and two 1 x 20 strips, overlapping at the corners.
  EXPECT_EQ(area, 10 + 10 + 20 + 20);
}

TEST_F(FontTest, BatchFlushesEvery1024Quads) {
  std::string text(600, 'A');  // 1200 quads with the shadows
  beginText();
  drawText(text.c_str(), -1, 0, 0, -1, -1, 0xFFFFFFFF);
  // The batch is drawn as soon as it holds 1024 quads; endText flushes the remaining 176.
  EXPECT_EQ(r.draws, std::vector<int>{1024});
  endText();
  EXPECT_EQ(r.draws, (std::vector<int>{1024, 176}));
  EXPECT_FALSE(textBatchOpen());
}

TEST_F(FontTest, StylesNest) {
  textStyle() = TextStyle{1, 2, 3};
  pushTextStyle();
  textStyle() = TextStyle{4, 5, 6};
  pushTextStyle();
  textStyle().scale = 9;
  popTextStyle();
  EXPECT_EQ(textStyle().scale, 6);
  popTextStyle();
  EXPECT_EQ(textStyle().lineSpacing, 1);
  EXPECT_EQ(textStyle().charSpacing, 2);
  EXPECT_EQ(textStyle().scale, 3);
}

TEST_F(FontTest, ProgressScreenDrawsTextAndBar) {
  show_progress("Loading...", 0.5f);
  EXPECT_STREQ(progressText(), "Loading...");
  EXPECT_EQ(r.presents, 1);
  EXPECT_EQ(r.clears, std::vector<uint32_t>{PROGRESS_BACKGROUND});
  // The bar is the last two quads, after the text's glyph pairs.
  ASSERT_GE(r.quads.size(), 2u);
  const auto& back = r.quads[r.quads.size() - 2];
  const auto& fill = r.quads.back();
  EXPECT_EQ(back[0].color, PROGRESS_BAR_BACK);
  EXPECT_EQ(fill[0].color, PROGRESS_BAR_FILL);
  // Bar: 320 wide from x 480, bottom at 720 / 4 - 48, 24 high.
  EXPECT_EQ(back[0].x, 480);
  EXPECT_EQ(back[2].x, 800);
  // The bar's bottom is 720 / 4 - 48 = 132 and its top 156; half progress fills 160 of the 320
  // pixels.
  EXPECT_EQ(back[0].y, 180 - 48);
  EXPECT_EQ(back[2].y, 180 - 48 + 24);
  EXPECT_EQ(fill[2].x, 480 + 160);

  r.quads.clear();
  // With a negative fraction no bar is drawn, and only the 21 non-space characters are drawn, two
  // quads each.
  show_progress("Generating new world...", -1.0f);
  EXPECT_EQ(r.presents, 2);
  // Only the text's glyph and shadow pairs: no bar.
  EXPECT_EQ(r.quads.size(), 2 * strlen("Generatingnewworld..."));
}

TEST_F(FontTest, ProgressTextIsCentred) {
  textStyle() = TextStyle{0, 0, 1};
  show_progress("AB", -1.0f);
  int x0, y0, x1, y1;
  glyphBounds(&x0, &y0, &x1, &y1);
  int w = 0, h = 0;
  measureText("AB", -1, &w, &h);
  // The text block is centred on (640, 180), a quarter of the 720 height up from the bottom.
  EXPECT_EQ(x0, 640 - w / 2);
  EXPECT_EQ(y0, 180 - h / 2);
}

// ---- fatal paths -------------------------------------------------------------

using FontDeathTest = FontTest;

TEST_F(FontDeathTest, BadImagesEndTheProgram) {
  // The threadsafe style re-runs the test binary for each death, so the fixture's SetUp runs again
  // in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 250 is not a multiple of 16, so the grid check fails, and fatal errors exit with code 100.
  FontImage narrow(250, 256);
  const std::string narrowPath = writeTga(narrow, "font_250.tga");
  EXPECT_EXIT(loadFontImage(narrowPath.c_str()), ::testing::ExitedWithCode(100),
              "expected 16x16 font grid in font.tga, got 250x256 image");
  const std::string missing = std::string(::testing::TempDir()) + "no_such_font.tga";
  EXPECT_EXIT(loadFontImage(missing.c_str()), ::testing::ExitedWithCode(100), "can't load font.tga");
  const std::string truncated = std::string(::testing::TempDir()) + "font_short.tga";
  FILE* f = fopen(truncated.c_str(), "wb");
  // Three bytes are shorter than the header, so the read fails and loading the font is fatal.
  fwrite("\0\0\2", 1, 3, f);
  fclose(f);
  EXPECT_EXIT(loadFontImage(truncated.c_str()), ::testing::ExitedWithCode(100), "can't load font.tga");
}

TEST_F(FontDeathTest, BatchMisuseAndLongProgressTextsAssert) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each batch or style misuse fails an ASSERT, which exits with code 100 and names the
  // expression.
  EXPECT_EXIT(
      {
        beginText();
        beginText();
      },
      ::testing::ExitedWithCode(100), "failed ASSERT\\(!vbPtr\\)");
  EXPECT_EXIT(endText(), ::testing::ExitedWithCode(100), "failed ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(flushText(), ::testing::ExitedWithCode(100), "failed ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(drawRect(0, 0, 1, 1, 0), ::testing::ExitedWithCode(100), "failed ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(popTextStyle(), ::testing::ExitedWithCode(100), "failed ASSERT\\(num>0\\)");
  const std::string longText(256, 'x');
  // 256 characters fail copyText's l < BS check on the progress text's buffer, while 255 plus the
  // terminator fit.
  EXPECT_EXIT(show_progress(longText.c_str(), 0), ::testing::ExitedWithCode(100), "failed ASSERT\\(l<BS\\)");
  show_progress(std::string(255, 'x').c_str(), 0);  // the longest that fits
  EXPECT_EQ(strlen(progressText()), 255u);
}

}  // namespace
