/*
 * Tests the frame overlays, the statistics overlay and the GUI renderer against recording
 * backends. Text goes through a TextBackend that copies each 6-vertex quad out of its shared
 * buffer, using a generated font in which every glyph has ink. The statistics overlay goes through
 * an OverlayDraw recorder that logs rectangles and texts in call order. Globals q and drawn route
 * the captureless backend lambdas to fixture storage. StatsOverlayTest chains SetUp and TearDown
 * to OverlayTest, so both backends are installed and removed in nested order. Helpers parse the
 * flat call log back into graphs (backdrop, optional band, RING bars, label) and panel texts, so
 * tests can check positions, colours and strings.
 */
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
#include "guiRender/kilnGuiRenderer.h"
#include "misc/utils.h"
#include "sky.h"
#include "statsOverlay.h"

namespace {

// At 720 lines the text scale comes out as 1, which later position checks rely on.
constexpr int SCREEN_W = 1280, SCREEN_H = 720;

struct Quads {
  // Handed to the text code as its vertex storage, so each flush can carry at most FONT_MAX_QUADS
  // quads.
  FontVertex buffer[FONT_MAX_QUADS * FONT_QUAD_VERTICES];
  std::vector<std::array<FontVertex, 6>> drawn;
};
Quads* q = nullptr;

// The draw entry copies n quads of six vertices each; the size entry reports 1280 x 720; the last
// entry runs the given draw function immediately.
const TextBackend MEMORY = {
    [] {},
    [] { return q->buffer; },
    [](int n) {
      for (int i = 0; i < n; i++) {
        std::array<FontVertex, 6> quad;
        // The copy must happen here because the text code refills the buffer for its next flush.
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
  // The file is rewritten on every SetUp, under the test temporary directory.
  const std::string path = std::string(::testing::TempDir()) + "overlay_font.tga";
  std::vector<uint32_t> px(256 * 256, 0);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++)
      if (x % 16 < 8) px[y * 256 + x] = 0xFFFFFFFFu;
  // In a TGA header, width and height are little-endian 16-bit values at bytes 12 to 15, so a 1 in
  // each high byte gives 256; byte 16 is the bits per pixel, 32 to match the uint32_t pixels.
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

// Spaces and line feeds produce no quad, and every other character produces one glyph, which
// callers double for its shadow.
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
    // The text scale is derived from the screen height, and both spacings start at 0.
    textStyle() = TextStyle{0, 0, fontScaleFor(SCREEN_H, fontGlyphUnit())};
    resetFakeInput();
    gameMode = GameModeState{};
    spellUiDraws = statsDraws = 0;
    // These hooks only count calls, so tests can tell which overlays the frame asked for.
    frameHooks.drawSpellUi = [] { spellUiDraws++; };
    frameHooks.drawStatsOverlay = [] { statsDraws++; };
  }
  void TearDown() override {
    frameHooks = FrameHooks{};
    setTextBackend(nullptr);
    q = nullptr;
  }
  void draw() {
    // Clearing first makes each call see only its own quads; they reach the recorder during the
    // begin/end pair.
    quads.drawn.clear();
    beginText();
    drawFrameOverlays(SCREEN_H);
    endText();
  }
  // Glyph quads (every second quad, after its shadow) with their bounds.
  void glyphBox(size_t first, size_t count, int* left, int* top, uint32_t* color) {
    *left = 1 << 30;
    *top = -(1 << 30);
    // Quad i * 2 + 1 is the glyph that follows its shadow. Left is the minimum x and top the
    // maximum y, because y grows upward; the 1 << 30 starting values lose to any real coordinate.
    for (size_t i = first; i < first + count; i++)
      for (const FontVertex& v : quads.drawn[i * 2 + 1]) {
        *left = std::min(*left, (int)v.x);
        *top = std::max(*top, (int)v.y);
      }
    *color = quads.drawn[first * 2 + 1][0].color;
  }
};

// With help hidden, only the hint is drawn, 2 pixels from the left and top edges, in a translucent
// colour with a fainter shadow. The spell UI is drawn but the statistics overlay is not.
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

// The help text sits one scaled glyph unit (16 pixels at 720 lines) from the top-left corner. The
// statistics overlay is drawn in both modes, the spell UI only in game mode.
TEST_F(OverlayTest, HelpTextOfEachModeAtOneGlyphUnitFromTheCorner) {
  struct Case {
    bool dev;
    const char* text;
    int spellUi;
  } cases[] = {{false, GAME_HELP_TEXT, 1}, {true, DEV_HELP_TEXT, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dev ? "dev mode" : "game mode");
    // SetUp runs once for both cases, so the counters are reset by hand.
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

// A held right button adds the sun angle only in dev mode, drawn after the hint and touching the
// top edge.
TEST_F(OverlayTest, SunAngleWhileTheRightButtonIsHeldInDevMode) {
  fakeHeld[VK_RBUTTON] = true;
  draw();  // game mode: no angle
  EXPECT_EQ(quads.drawn.size(), 2u * drawnGlyphs(HELP_HINT_TEXT));

  gameMode.devMode = true;
  draw();
  ShortText angle;
  // Formatted the same way as the overlay, from the sky's sun direction, so the digit count
  // matches whatever angle the sky holds.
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
  // "%3d" pads with leading spaces that draw nothing, so the first digit starts (3 - digits) space
  // widths in, e.g. one width for a two-digit angle; a glyph's width is right - left + 1 because
  // its bounds are inclusive.
  EXPECT_EQ(left, (3 - digits) * (space.right - space.left + 1));
}


// ---- the statistics overlay ---------------------------------------------------

struct Drawn {
  bool isText;
  int x0, y0, x1, y1;  // a text's anchor is (x0, y0)
  uint32_t color;
  std::string text;
  int hAlign, vAlign;
};
std::vector<Drawn>* drawn = nullptr;

const OverlayDraw RECORDER = {
    [](int x0, int y0, int x1, int y1, uint32_t argb) { drawn->push_back({false, x0, y0, x1, y1, argb, "", 0, 0}); },
    [](const char* text, int length, int x, int y, int h, int v, uint32_t argb) {
      // A negative length means the text runs to its terminating NUL.
      drawn->push_back({true, x, y, 0, 0, argb, std::string(text, length < 0 ? strlen(text) : size_t(length)), h, v});
    },
};

// Times are in microseconds: 20 steps of 50000 make one second.
constexpr int STEP = 50000;  // 20 steps per second
constexpr int RING = STAT_RING_SIZE;

class StatsOverlayTest : public OverlayTest {
 protected:
  LoopStats stats = {};
  std::vector<Drawn> calls;
  void SetUp() override {
    OverlayTest::SetUp();
    drawn = &calls;
    setOverlayDraw(&RECORDER);
    // -1 marks a ring entry with no GPU figure; the zeroed frame and update rings are filled in by
    // each test.
    for (int i = 0; i < RING; i++) stats.gpuLoad[i] = -1;
  }
  void TearDown() override {
    setOverlayDraw(nullptr);
    drawn = nullptr;
    OverlayTest::TearDown();
  }
  // The default texture memory is 300 MB, given in bytes as 300 << 20.
  void draw(int width = SCREEN_W, int height = SCREEN_H, uint32_t texMem = 300u << 20) {
    calls.clear();
    drawStatsOverlayOf(OverlayInput{&stats, STEP, texMem, width, height});
  }
  // The calls of one graph: backdrop, band (when drawn), 200 bars, label.
  struct Graph {
    const Drawn* backdrop;
    const Drawn* band;
    const Drawn* bars;
    const Drawn* label;
  };
  // Walks the log graph by graph, index + 1 times. The band is recognised only by its colour, and
  // a text met among the RING bar rectangles, or right after them, is taken as the label.
  Graph graph(int index) {
    size_t at = 0;
    Graph g = {};
    for (int n = 0; n <= index; n++) {
      g.backdrop = &calls.at(at++);
      g.band = calls.at(at).color == OVERLAY_BAND_COLOR ? &calls.at(at++) : nullptr;
      g.bars = &calls.at(at);
      size_t bars = 0;
      while (bars < size_t(RING)) {
        const Drawn& c = calls.at(at++);
        if (c.isText)
          g.label = &c;
        else
          bars++;
      }
      if (!g.label && calls.at(at).isText) g.label = &calls.at(at++);
    }
    return g;
  }
  // Returns the i-th rectangle from the graph's first bar, skipping any text drawn between bars.
  const Drawn& bar(const Graph& g, int i) {
    const Drawn* d = g.bars;
    for (int n = 0;; d++)
      if (!d->isText && n++ == i) return *d;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const Drawn& c : calls)
      if (c.isText) out.push_back(c.text);
    return out;
  }
  // The last text drawn with these contents (the panel comes after the
  // graphs, whose labels may read the same).
  const Drawn* findText(const std::string& text) {
    for (auto c = calls.rbegin(); c != calls.rend(); ++c)
      if (c->isText && c->text == text) return &*c;
    return nullptr;
  }
};

// The expected bar colour darkens with age, measured from the ring position; the double modulo
// keeps negative differences in range. With RING 200 and position 3, bar 2 has age 199, level
// round(199 / 200 × 127.5) = 127, giving 0xFF7F0000, and bar 3 has age 0, giving black.
uint32_t agedColor(bool red, int i, int position) {
  const int age = ((i - position) % RING + RING) % RING;
  const uint32_t level = uint32_t(std::lround(age / float(RING) * 0.5f * 255.0f));
  return 0xFF000000u | (red ? level << 16 : level << 8);
}

// The graph is 720 / 4 = 180 pixels tall and spans two steps (100000), so 25000 gives 45 pixels,
// 49999 truncates to 89, and anything from 100000 up clips at 180. Bars turn red from one step
// (50000) up.
TEST_F(StatsOverlayTest, FrameGraphSpansTwoStepsWithRedBarsAtOrAboveOneStep) {
  for (int i = 0; i < RING; i++) stats.frameTime[i] = 20000;
  const struct {
    int index, value, height;
    bool red;
  } bars[] = {{0, 25000, 45, false}, {1, 49999, 89, false}, {2, 50000, 90, true},
              {3, 75000, 135, true}, {4, 100000, 180, true}, {150, 400000, 180, true}};
  for (const auto& b : bars) stats.frameTime[b.index] = b.value;
  // The position is the next slot to write, so the newest entry is the one before it.
  stats.framePos = 3;  // entry 2 is the newest
  draw();

  // At 1280 wide the bars are 3 pixels, so the right-hand graph starts at 1280 - 600 = 680.
  const int graphH = SCREEN_H / 4, barW = 3, x0 = SCREEN_W - RING * barW;
  const Graph g = graph(0);
  EXPECT_EQ(g.backdrop->x0, x0);
  EXPECT_EQ(g.backdrop->x1, SCREEN_W);
  EXPECT_EQ(g.backdrop->y1, graphH);
  EXPECT_EQ(g.backdrop->color, OVERLAY_BACKGROUND);
  ASSERT_NE(g.band, nullptr);
  EXPECT_EQ(g.band->y1, graphH / 2);  // the reference, one step, halfway up
  for (const auto& b : bars) {
    SCOPED_TRACE(b.value);
    const Drawn& d = bar(g, b.index);
    EXPECT_EQ(d.y0, 0);
    EXPECT_EQ(d.y1, b.height);
    EXPECT_EQ(d.color, agedColor(b.red, b.index, stats.framePos));
  }
  EXPECT_EQ(bar(g, 2).color, 0xFF7F0000u);  // newest: half red
  EXPECT_EQ(bar(g, 3).color, 0xFF000000u);  // oldest: dark
  EXPECT_EQ(bar(g, 5).color, agedColor(false, 5, 3));

  // The slowest frame is labelled above its (clipped) bar, right-aligned.
  ASSERT_NE(g.label, nullptr);
  EXPECT_EQ(g.label->text, "400000");
  // The label is anchored at the middle of the bar's drawn width.
  EXPECT_EQ(g.label->x0, bar(g, 150).x0 + (barW - 2) / 2);
  EXPECT_EQ(g.label->y0, graphH);
  EXPECT_EQ(g.label->hAlign, 1);
  EXPECT_EQ(g.label->vAlign, -1);
}

TEST_F(StatsOverlayTest, BarWidthFollowsTheBackBufferWidth) {
  const struct {
    int width, barW;
  } cases[] = {{640, 2}, {800, 2}, {1280, 3}, {1600, 4}, {3840, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // Bar i starts at x0 + barW / 2 + 1 + i × barW and is barW - 1 wide, e.g. bar 0 at 1280 starts
    // at 680 + 1 + 1 = 682.
    EXPECT_EQ(overlayBarWidth(c.width), c.barW);
    draw(c.width, SCREEN_H);
    for (int side = 0; side < 2; side++) {
      const Graph g = graph(side);
      const int x0 = side == 0 ? c.width - RING * c.barW : 0;
      EXPECT_EQ(g.backdrop->x0, x0);
      EXPECT_EQ(g.backdrop->x1, x0 + RING * c.barW);
      for (int i : {0, 1, RING - 1}) {
        EXPECT_EQ(bar(g, i).x0, x0 + c.barW / 2 + 1 + i * c.barW);
        EXPECT_EQ(bar(g, i).x1 - bar(g, i).x0, c.barW - 1);
      }
    }
  }
}

TEST_F(StatsOverlayTest, UpdateGraphScalesToTheAverageUpdateTime) {
  // scale = twice max(1000, average) up to two steps; the band shows where
  // one step lies when that is within the scale.
  const struct {
    int average, top;
  } cases[] = {{100, 2000}, {300, 2000}, {1000, 2000}, {30000, 60000}, {50000, 100000}, {80000, 100000}};
  const int graphH = SCREEN_H / 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.average);
    // For example, an average of 30000 doubles to 60000, while 80000 would give 160000 and is
    // capped at two steps, 100000.
    EXPECT_EQ(2 * updateGraphScale(STEP, c.average), c.top);
    for (int i = 0; i < RING; i++) stats.updateTime[i] = c.average;
    // A quarter of the top maps to 180 / 4 = 45 pixels.
    stats.updateTime[7] = c.top / 4;
    stats.updateTime[8] = c.average * 2 - c.top / 4;  // keeps the average
    draw();
    const Graph g = graph(1);
    EXPECT_EQ(g.backdrop->x0, 0);
    EXPECT_EQ(bar(g, 7).y1, graphH / 4);
    if (c.top >= STEP) {
      ASSERT_NE(g.band, nullptr);
      // For example, with a top of 60000 the band sits at 50000 × 180 / 60000 = 150.
      EXPECT_EQ(g.band->y1, int(int64_t(STEP) * graphH / c.top));
    } else {
      EXPECT_EQ(g.band, nullptr);
    }
    ASSERT_NE(g.label, nullptr);
    EXPECT_EQ(g.label->hAlign, -1);  // the left graph's label runs right
  }
}

TEST_F(StatsOverlayTest, PanelFiguresAndTheGpuBlockOnlyWithValues) {
  for (int i = 0; i < RING; i++) {
    // Update times average (100 × 5 + 100 × 8) / 200 = 6.5, shown as "07" between the maximum "08"
    // and the minimum "05".
    stats.frameTime[i] = 16000 + i;   // max 16199, min 16000, avg 16100 (16099.5 rounded)
    stats.updateTime[i] = i < 100 ? 5 : 8;
  }
  stats.fps = 61;
  draw(SCREEN_W, SCREEN_H, 513u << 20);
  const std::vector<std::string> noGpu = {"FPS",  "61",  "frame\ntime", "16199", "16100", "16000",
                                          "update\ntime", "08", "07", "05", "tex\nmem", "513 MB"};
  std::vector<std::string> got = texts();
  // The first two texts are the labels of the two graphs.
  got.erase(got.begin(), got.begin() + 2);  // the graphs' labels
  EXPECT_EQ(got, noGpu);
  EXPECT_EQ(findText("GPU\nload"), nullptr);

  // Positions at 720 lines: text scale 1, so one unit is the glyph unit.
  const int su = fontGlyphUnit();
  // The panel backdrop is the rectangle whose left edge lies 12 units from the right.
  const Drawn& panel = *std::find_if(calls.begin(), calls.end(), [&](const Drawn& c) {
    return !c.isText && c.x0 == SCREEN_W - 12 * su;
  });
  EXPECT_EQ(panel.y0, SCREEN_H - 14 * su);
  EXPECT_EQ(panel.color, OVERLAY_BACKGROUND);
  EXPECT_EQ(findText("frame\ntime")->x0, SCREEN_W - 11 * su);
  EXPECT_EQ(findText("frame\ntime")->y0, SCREEN_H - 3 * su);
  EXPECT_EQ(findText("16199")->x0, SCREEN_W);
  EXPECT_EQ(findText("16199")->hAlign, 1);
  EXPECT_EQ(findText("16199")->vAlign, 1);
  EXPECT_EQ(findText("16000")->y0, SCREEN_H - 3 * su - su / 2);
  EXPECT_EQ(findText("513 MB")->y0, SCREEN_H - 8 * su - su / 2);

  // One frame with a GPU figure brings the block; the -1 entries count in
  // its average as they stand in the ring.
  stats.gpuLoad[10] = 42;
  draw();
  ASSERT_NE(findText("GPU\nload"), nullptr);
  EXPECT_EQ(findText("GPU\nload")->y0, SCREEN_H - 11 * su - su / 2);
  EXPECT_NE(findText(" 42%"), nullptr);
  // One 42 among 199 entries of -1 sums to -157, and -157 / 200 = -0.785 rounds to -1.
  EXPECT_NE(findText(" -1%"), nullptr);
  EXPECT_EQ(findText(" 42%")->y0, SCREEN_H - 10 * su);
}

TEST_F(StatsOverlayTest, TextScaleFollowsTheHeightAndTheStyleIsRestored) {
  // A style unlike the frame's shows that drawing the overlay puts it back afterwards.
  textStyle() = TextStyle{3, 2, 5};
  draw(SCREEN_W, 1440);
  const int su = 2 * fontGlyphUnit();  // 1440 / (16 x 40)
  EXPECT_EQ(findText("tex\nmem")->y0, 1440 - 9 * su);
  EXPECT_EQ(textStyle().lineSpacing, 3);
  EXPECT_EQ(textStyle().charSpacing, 2);
  EXPECT_EQ(textStyle().scale, 5);
}

TEST(StatsRing, SummaryRoundsTheAverageHalfUp) {
  int32_t ring[RING] = {};
  ring[0] = 100;  // sum 100: average 0.5
  RingSummary s = summariseRing(ring);
  EXPECT_EQ(s.max, 100);
  EXPECT_EQ(s.min, 0);
  // 100 / 200 = 0.5 rounds up to 1, while 99 / 200 rounds to 0.
  EXPECT_EQ(s.avg, 1);
  ring[0] = 99;
  EXPECT_EQ(summariseRing(ring).avg, 0);
}


// ---- the GUI renderer -----------------------------------------------------------

// Bounds of a drawn quad.
struct QuadBox {
  int left, bottom, right, top;
  uint32_t color;
};
QuadBox boxOf(const std::array<FontVertex, 6>& quad) {
  // The 1 << 30 starting values give way to the first vertex on each side.
  QuadBox b = {1 << 30, 1 << 30, -(1 << 30), -(1 << 30), quad[0].color};
  for (const FontVertex& v : quad) {
    b.left = std::min(b.left, (int)v.x), b.right = std::max(b.right, (int)v.x);
    b.bottom = std::min(b.bottom, (int)v.y), b.top = std::max(b.top, (int)v.y);
  }
  return b;
}

TEST_F(OverlayTest, GuiRendererFlipsYOntoTheFontAndKeepsItsStyle) {
  // The size callback stands in for the back buffer.
  KilnGuiRenderer gui([](int* w, int* h) { *w = SCREEN_W, *h = SCREEN_H; });
  EXPECT_EQ(gui.width(), SCREEN_W);
  EXPECT_EQ(gui.height(), SCREEN_H);
  EXPECT_EQ(gui.unit(), fontGlyphUnit());

  // Outside a batch each call brings its own; coordinates are rounded.
  quads.drawn.clear();
  gui.fillRect(10.4f, 20.6f, 110, 60, 0x80112233);
  EXPECT_FALSE(textBatchOpen());
  ASSERT_EQ(quads.drawn.size(), 1u);
  QuadBox b = boxOf(quads.drawn[0]);
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.right, 110);
  // GUI y runs down from the top and font y up from the bottom, so 20.6 rounds to 21 and maps to
  // 720 - 21 - 1 = 698.
  EXPECT_EQ(b.top, SCREEN_H - 21 - 1);
  EXPECT_EQ(b.bottom, SCREEN_H - 60 - 1);
  EXPECT_EQ(b.color, 0x80112233u);

  quads.drawn.clear();
  gui.frameRect(0, 0, 50, 40, 0xFF00FF00);
  // The outline is drawn as four edge quads.
  EXPECT_EQ(quads.drawn.size(), 4u);

  // Inside the frame's batch: text at size 2, top-aligned in GUI terms, so
  // its top lies at the flipped y; the style is the frame's again after.
  textStyle() = TextStyle{0, 0, 1};
  quads.drawn.clear();
  beginText();
  // Size 2 doubles the glyph height for this call only; the (-1, -1) alignment places the text's
  // top at the flipped y.
  gui.drawText("AB", -1, 100, 0, -1, -1, 0xFFFFFFFF, 2);
  EXPECT_TRUE(textBatchOpen());
  endText();
  ASSERT_EQ(quads.drawn.size(), 4u);  // shadow and glyph per letter
  b = boxOf(quads.drawn[1]);
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.top, SCREEN_H - 1);
  EXPECT_EQ(b.top - b.bottom, 2 * fontGlyphUnit());
  EXPECT_EQ(textStyle().scale, 1);

  float w = 0, h = 0;
  // Size 3 must match the font's own measurement at scale 3.
  gui.measureText("AB\nC", -1, &w, &h, 3);
  int fw = 0, fh = 0;
  textStyle().scale = 3;
  measureText("AB\nC", -1, &fw, &fh);
  EXPECT_EQ(w, (float)fw);
  EXPECT_EQ(h, (float)fh);
}

}  // namespace
