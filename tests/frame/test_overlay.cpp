#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "font/font.h"
#include "gameFixture.h"
#include "gameFrame.h"
#include "gameState.h"
#include "misc/utils.h"
#include "sky.h"

namespace {

constexpr int SCREEN_W = 1280, SCREEN_H = 720;

struct Quads {
  FontVertex buffer[FONT_MAX_QUADS * FONT_QUAD_VERTICES];
  std::vector<std::array<FontVertex, 6>> drawn;
};
Quads* q = nullptr;

const TextBackend MEMORY = {
    [] {},
    [] { return q->buffer; },
    [](int n) {
      for (int i = 0; i < n; i++) {
        std::array<FontVertex, 6> quad;
        memcpy(quad.data(), q->buffer + i * 6, sizeof quad);
        q->drawn.push_back(quad);
      }
    },
    [] {},
    [](int* w, int* h) {
      *w = SCREEN_W;
      *h = SCREEN_H;
    },
    [](uint32_t) {},
    [](void (*draw)()) { draw(); },
};

// A 256 x 256 font whose every cell is inked in its first eight columns.
std::string writeFont() {
  const std::string path = std::string(::testing::TempDir()) + "overlay_font.tga";
  std::vector<uint32_t> px(256 * 256, 0);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++)
      if (x % 16 < 8) px[y * 256 + x] = 0xFFFFFFFFu;
  uint8_t header[18] = {};
  header[2] = 2;
  header[13] = 1;  // width 256
  header[15] = 1;  // height 256
  header[16] = 32;
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(header, 1, sizeof header, f);
  fwrite(px.data(), 4, px.size(), f);
  fclose(f);
  return path;
}

int drawnGlyphs(const char* text) {
  int n = 0;
  for (const char* c = text; *c; c++)
    if (*c != ' ' && *c != '\n') n++;
  return n;
}

int spellUiDraws = 0, statsDraws = 0;

class OverlayTest : public ::testing::Test {
 protected:
  Quads quads;
  void SetUp() override {
    q = &quads;
    setTextBackend(&MEMORY);
    loadFontImage(writeFont().c_str());
    textStyle() = TextStyle{0, 0, fontScaleFor(SCREEN_H, fontGlyphUnit())};
    resetFakeInput();
    gameMode = GameModeState{};
    spellUiDraws = statsDraws = 0;
    frameHooks.drawSpellUi = [] { spellUiDraws++; };
    frameHooks.drawStatsOverlay = [] { statsDraws++; };
  }
  void TearDown() override {
    frameHooks = FrameHooks{};
    setTextBackend(nullptr);
    q = nullptr;
  }
  void draw() {
    quads.drawn.clear();
    beginText();
    drawFrameOverlays(SCREEN_H);
    endText();
  }
  // Glyph quads (every second quad, after its shadow) with their bounds.
  void glyphBox(size_t first, size_t count, int* left, int* top, uint32_t* color) {
    *left = 1 << 30;
    *top = -(1 << 30);
    for (size_t i = first; i < first + count; i++)
      for (const FontVertex& v : quads.drawn[i * 2 + 1]) {
        *left = std::min(*left, (int)v.x);
        *top = std::max(*top, (int)v.y);
      }
    *color = quads.drawn[first * 2 + 1][0].color;
  }
};

TEST_F(OverlayTest, HiddenHelpShowsOnlyTheTranslucentHint) {
  draw();
  const int n = drawnGlyphs(HELP_HINT_TEXT);
  ASSERT_EQ(quads.drawn.size(), 2u * n);
  int left, top;
  uint32_t color;
  glyphBox(0, n, &left, &top, &color);
  EXPECT_EQ(left, 2);
  EXPECT_EQ(top, SCREEN_H - 2);
  EXPECT_EQ(color, 0x66FFFFFFu);
  EXPECT_EQ(quads.drawn[0][0].color, 0x33000000u);  // its shadow
  EXPECT_EQ(spellUiDraws, 1);
  EXPECT_EQ(statsDraws, 0);
}

TEST_F(OverlayTest, HelpTextOfEachModeAtOneGlyphUnitFromTheCorner) {
  struct Case {
    bool dev;
    const char* text;
    int spellUi;
  } cases[] = {{false, GAME_HELP_TEXT, 1}, {true, DEV_HELP_TEXT, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dev ? "dev mode" : "game mode");
    spellUiDraws = statsDraws = 0;
    gameMode.devMode = c.dev;
    gameMode.helpVisible = true;
    draw();
    const int n = drawnGlyphs(c.text);
    ASSERT_EQ(quads.drawn.size(), 2u * n);
    int left, top;
    uint32_t color;
    glyphBox(0, n, &left, &top, &color);
    const int su = textStyle().scale * fontGlyphUnit();
    EXPECT_EQ(su, 16);
    EXPECT_EQ(left, su);
    EXPECT_EQ(top, SCREEN_H - su);
    EXPECT_EQ(color, TEXT_WHITE);
    EXPECT_EQ(statsDraws, 1);
    EXPECT_EQ(spellUiDraws, c.spellUi);
  }
}

TEST_F(OverlayTest, SunAngleWhileTheRightButtonIsHeldInDevMode) {
  fakeHeld[VK_RBUTTON] = true;
  draw();  // game mode: no angle
  EXPECT_EQ(quads.drawn.size(), 2u * drawnGlyphs(HELP_HINT_TEXT));

  gameMode.devMode = true;
  draw();
  ShortText angle;
  angle.format("%3d", sunZenithDegreesRounded(skyState().sunDir[1]));
  const int hint = drawnGlyphs(HELP_HINT_TEXT), digits = drawnGlyphs(angle);
  ASSERT_EQ(quads.drawn.size(), 2u * (hint + digits));
  int left, top;
  uint32_t color;
  glyphBox(hint, digits, &left, &top, &color);
  EXPECT_EQ(top, SCREEN_H);
  EXPECT_EQ(color, TEXT_WHITE);
  // Right-aligned digits in "%3d": the first drawn digit follows the spaces.
  const GlyphRect& space = fontMetrics().glyphs[(int)' '];
  EXPECT_EQ(left, (3 - digits) * (space.right - space.left + 1));
}

}  // namespace
