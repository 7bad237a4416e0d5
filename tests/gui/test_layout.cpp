#include <gtest/gtest.h>

#include "gui/gui.h"
#include "gui/layout.h"
#include "recordingRenderer.h"

// The box-model layout: lengths, the one-axis solver, measure and content
// size, and the screen's scale factor.
namespace {

void expectRect(const GuiRect& r, float left, float top, float right, float bottom, const char* what) {
  EXPECT_FLOAT_EQ(r.left, left) << what;
  EXPECT_FLOAT_EQ(r.top, top) << what;
  EXPECT_FLOAT_EQ(r.right, right) << what;
  EXPECT_FLOAT_EQ(r.bottom, bottom) << what;
}

TEST(GuiLayout, LengthModesResolve) {
  struct Case {
    GuiLen len;
    float expected;
  } cases[] = {
      {guiAuto(), 0}, {guiPixels(7), 7}, {guiUnits(2.5f), 20},  // unit 8
      {guiPercentW(50), 150}, {guiPercentH(50), 100},           // reference 300 x 200
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(resolveGuiLen(c.len, 8, 300, 200), c.expected) << c.len.mode;
}

TEST(GuiLayout, SolverSharesFreeSpaceAmongAutomaticMarginsAndPaddings) {
  struct Case {
    GuiLen terms[5];
    float available;
    float border;  // each side
    float extent;
    float resolved[5];  // after solving, in pixels
  } cases[] = {
      // both margins automatic: centred
      {{guiAuto(), guiPixels(0), guiPixels(100), guiPixels(0), guiAuto()}, 640, 0, 640, {270, 0, 100, 0, 270}},
      // only the leading margin: pushed to the far edge
      {{guiAuto(), guiPixels(0), guiPixels(100), guiPixels(0), guiPixels(0)}, 640, 0, 640, {540, 0, 100, 0, 0}},
      // automatic paddings share too
      {{guiPixels(10), guiAuto(), guiPixels(100), guiAuto(), guiPixels(10)}, 200, 0, 200, {10, 40, 100, 40, 10}},
      // nothing automatic: the element keeps its size
      {{guiPixels(10), guiPixels(0), guiPixels(100), guiPixels(0), guiPixels(0)}, 640, 0, 110, {10, 0, 100, 0, 0}},
      // overflow: the extent is the total and automatic margins stay 0
      {{guiAuto(), guiPixels(0), guiPixels(700), guiPixels(0), guiAuto()}, 640, 1, 702, {0, 0, 700, 0, 0}},
  };
  for (const Case& c : cases) {
    GuiAxisSolve axis;
    for (int i = 0; i < 5; i++) axis.terms[i] = c.terms[i];
    axis.borderStart = axis.borderEnd = c.border;
    EXPECT_FLOAT_EQ(solveGuiAxis(axis, c.available, 8, c.available, 0), c.extent);
    for (int i = 0; i < 5; i++)
      EXPECT_FLOAT_EQ(resolveGuiLen(axis.terms[i], 8, c.available, 0), c.resolved[i]) << "term " << i;
  }
}

TEST(GuiLayout, AutomaticMarginsCentreAndPercentagesFollowTheParent) {
  GuiElement* root = new GuiElement;  // no screen: 640 x 480 reference, unit 8
  root->width = guiPixels(640), root->height = guiPixels(480);
  GuiElement* centred = new GuiElement;
  root->addChild(centred);
  centred->width = guiPixels(100), centred->height = guiPixels(40);
  centred->setMargins(guiAuto(), guiAuto(), guiAuto(), guiAuto());
  GuiElement* parent300 = new GuiElement;
  root->addChild(parent300);
  parent300->width = guiPixels(300), parent300->height = guiPixels(100);
  parent300->xOffset = guiPixels(10), parent300->yOffset = guiUnits(1);
  parent300->setPaddings(guiPixels(1), guiPixels(2), guiPixels(3), guiPixels(4));
  GuiElement* half = new GuiElement;
  parent300->addChild(half);
  half->width = guiPercentW(50), half->height = guiPercentH(50);
  GuiElement* wide = new GuiElement;
  parent300->addChild(wide);
  wide->width = guiPixels(400), wide->height = guiPixels(10);
  wide->setMargins(guiUnits(0), guiAuto(), guiAuto(), guiUnits(0));
  wide->setBorders(guiPixels(1));

  layout(root, nullptr);
  expectRect(centred->boxRect, 270, 220, 370, 260, "centred");
  // Content 300 x 100 inside paddings 1, 2, 3, 4, moved by the offsets (10, 8).
  expectRect(parent300->allocRect, 10, 8, 315, 113, "offset parent");
  expectRect(parent300->contentRect, 12, 9, 312, 109, "padded content");
  EXPECT_FLOAT_EQ(half->boxRect.right - half->boxRect.left, 150);
  EXPECT_FLOAT_EQ(half->boxRect.bottom - half->boxRect.top, 50);
  // Wider than the parent: placed at the left, overflowing to the right.
  expectRect(wide->allocRect, 12, 9, 12 + 402, 9 + 12, "overflow");
  expectRect(wide->boxRect, 13, 10, 413, 20, "overflow box");
  delete root;
}

TEST(GuiLayout, MeasureSumsTheBoxAndGrowsWithPercentages) {
  GuiElement e;
  e.width = guiPixels(100), e.height = guiUnits(2);
  e.setMargins(guiPixels(5), guiUnits(1), guiPercentW(50), guiPercentW(20));
  e.setBorders(guiPixels(1));
  float w, h;
  measure(&e, nullptr, &w, &h);
  EXPECT_FLOAT_EQ(w, (1 + 100 + 1 + 8) / 0.5f);  // the fixed part fills the other half
  EXPECT_FLOAT_EQ(h, 5 + 1 + 16 + 1);            // a width percentage adds nothing along y

  e.margin[GUI_RIGHT] = guiPercentW(100);  // no room left: the fixed part alone
  measure(&e, nullptr, &w, &h);
  EXPECT_FLOAT_EQ(w, 110);
}

TEST(GuiLayout, TextAndChildrenGiveTheAutomaticContentSize) {
  RecordingRenderer r;
  GuiElement* root = new GuiElement;
  root->width = guiPercentW(100), root->height = guiPercentH(100);
  GuiElement* label = new GuiElement;
  root->addChild(label);
  label->setText("Start\nQuit");
  label->textSize = 2;
  GuiElement* holder = new GuiElement;  // automatic size around its children
  root->addChild(holder);
  holder->setMargins(guiUnits(10), guiUnits(0), guiUnits(0), guiUnits(0));
  GuiElement* small = new GuiElement;
  holder->addChild(small);
  small->width = guiUnits(3), small->height = guiUnits(1);
  small->setBorders(guiPixels(1));
  GuiElement* tall = new GuiElement;
  holder->addChild(tall);
  tall->width = guiUnits(1), tall->height = guiUnits(4);

  r.w = 1280, r.h = 960;
  GuiScreen screen(&r, root, 80, 60);  // scale 2: 16-pixel units, text size 4
  EXPECT_EQ(screen.scale, 2);
  const GuiRect& c = label->contentRect;
  EXPECT_FLOAT_EQ(c.right - c.left, 5 * RecordingRenderer::CHAR_W * 4);
  EXPECT_FLOAT_EQ(c.bottom - c.top, 2 * 8 * 4);
  const GuiRect& hc = holder->contentRect;
  EXPECT_FLOAT_EQ(hc.right - hc.left, 3 * 16 + 2);
  EXPECT_FLOAT_EQ(hc.bottom - hc.top, 4 * 16);
  EXPECT_FLOAT_EQ(hc.top, 160);
}

TEST(GuiLayout, ScaleIsTheWholeMultipleOfTheReferenceThatFits) {
  struct Case {
    int w, h, unit, refW, refH, scale;
  } cases[] = {
      {1280, 720, 8, 50, 30, 3},   // min(1280 / 400, 720 / 240)
      {300, 200, 8, 50, 30, 1},    // smaller than one reference: stays 1
      {640, 480, 16, 40, 30, 1},   // the launcher's window with a 16-pixel font
      {1280, 960, 16, 40, 30, 2},
      {1919, 1080, 16, 40, 30, 2},
      {640, 480, 0, 40, 30, 1},    // no unit: no division by zero
  };
  for (const Case& c : cases) {
    RecordingRenderer r;
    r.w = c.w, r.h = c.h, r.u = c.unit;
    GuiElement* root = new GuiElement;
    root->width = guiUnits(40), root->height = guiUnits(30);
    root->setMargins(guiAuto(), guiAuto(), guiAuto(), guiAuto());
    GuiScreen screen(&r, root, c.refW, c.refH);
    EXPECT_EQ(screen.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(screen.unit(), (float)(c.unit * c.scale));
    if (c.unit == 16 && c.w == 640) expectRect(root->boxRect, 0, 0, 640, 480, "launcher root");
  }
}

TEST(GuiLayoutDeathTest, UnknownLengthModeIsAnAssertion) {
  EXPECT_EXIT(resolveGuiLen(GuiLen{1, 5}, 8, 0, 0), ::testing::ExitedWithCode(100),
              R"(failed ASSERT\(!"unknown GuiLen mode"\))");
  GuiElement e;
  e.margin[GUI_LEFT] = GuiLen{1, -1};
  float w, h;
  EXPECT_EXIT(measure(&e, nullptr, &w, &h), ::testing::ExitedWithCode(100), "unknown GuiLen mode");
}

}  // namespace
