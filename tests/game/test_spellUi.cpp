// The spell selection screen over a recording renderer: the tree's layout,
// the panel following Ctrl, binding by clicks, the labels, the cursor and
// mouse look, and casting held back while Ctrl is down.
#include <string>
#include <vector>

#include "gameFixture.h"
#include "gameFrame.h"
#include "app/windowProc.h"
#include "gameState.h"
#include "recordingRenderer.h"
#include "spellUi.h"

namespace {

constexpr int W = 1280, H = 720, UNIT = 16;  // GUI scale 1: one unit is 16 pixels
constexpr float PANEL_TOP = H - 6 * UNIT;
constexpr float CELL_W = W / 5.0f, ROW_H = 3 * UNIT;

class SpellUiTest : public GameWorldTest {
 protected:
  RecordingRenderer renderer;
  Player* player = nullptr;

  void SetUp() override {
    GameWorldTest::SetUp();
    gameMode = GameModeState{};
    renderer.w = W, renderer.h = H, renderer.u = UNIT;
    setGuiKeyDownNow(fakeKeyDownNow);
    registerStandardBehaviours();
    player = createPlayer({0, 0, 0, 1});
    setupSpells(player);
    setSpellUiRenderer(&renderer);
    initSpellUi();
    frameHooks = FrameHooks{};
    linkSpellUi();
    setCursorHidden(false);
    DisplayHooks display;
    display.backBufferSize = [](int* w, int* h) {
      *w = W;
      *h = H;
    };
    setDisplayHooks(display);
  }
  void TearDown() override {
    shutdownSpellUi();
    setSpellUiRenderer(nullptr);
    setGuiKeyDownNow(nullptr);
    frameHooks = FrameHooks{};
    gameHooks = GameHooks{};
    setDisplayHooks(DisplayHooks{});
    GameWorldTest::TearDown();
  }

  // One rendered frame's update, with Ctrl held or not.
  bool frame(bool ctrl) {
    fakeHeld[VK_CONTROL] = ctrl;
    return updateSpellUiFrame();
  }
  // One step's part of the screen, then the end of the step.
  void step() {
    updateSpellUiLabels();
    discardInputEvents();
  }
  static void post(int kind, int key, float x, float y, uint32_t flags) {
    WindowMessage m;
    m.key = key;
    m.x = (int)x;
    m.y = (int)y;
    m.flags = flags;
    postInputEvent(kind, m);
  }
  static uint32_t buttonFlag(int button) {
    return button == VK_LBUTTON ? INPUT_LBUTTON : button == VK_RBUTTON ? INPUT_RBUTTON : INPUT_MBUTTON;
  }
  // A frame's mouse look with the mouse over the window (a held button
  // captures it there); the button's own event is dropped.
  void lookFrame(bool ctrl) {
    fakeHeld[VK_CONTROL] = ctrl;
    press(VK_MBUTTON);
    updateMouseInWindow();
    discardInputEvents();
    frameMouseLook(0, W, H);
  }
  // A click at the middle of a cell, handled by the next frame with Ctrl held.
  void clickCell(int index, int button) {
    const GuiRect& r = spellUiCell(index)->boxRect;
    const float x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    post(EV_MOUSE_MOVE, 0, x, y, 0);
    post(EV_BUTTON_DOWN, button, x, y, buttonFlag(button));
    post(EV_BUTTON_UP, button, x, y, 0);
    frame(true);
  }
  std::vector<std::string> drawnTexts() {
    renderer.calls.clear();
    drawSpellUi();
    std::vector<std::string> out;
    for (const RecordedCall& c : renderer.calls)
      if (c.kind == RecordedCall::TEXT) out.push_back(c.text);
    return out;
  }
  int fills(uint32_t color) {
    int n = 0;
    for (const RecordedCall& c : renderer.calls) n += c.kind == RecordedCall::FILL && c.color == color;
    return n;
  }
  // The visible state child of a cell (".normal", ".over" or ".pressed").
  std::string cellState(int index) {
    std::string shown;
    for (const char* name : {".normal", ".over", ".pressed"})
      if (!spellUiCell(index)->findChild(name)->isHidden()) shown += name;
    return shown;
  }
};

TEST_F(SpellUiTest, LabelsNameTheBoundSpellsAndThePanelHidesWithoutCtrl) {
  step();
  EXPECT_FALSE(frame(false));
  EXPECT_TRUE(spellUiPanel()->isHidden());
  EXPECT_FALSE(spellUiCtrlHeld);
  EXPECT_TRUE(cursorHidden());
  EXPECT_EQ(drawnTexts(), (std::vector<std::string>{"Fireball", "Water globe"}));
  EXPECT_EQ(fills(SPELL_UI_NORMAL_FILL), 2);

  // The labels sit at the top right, a fifth of the width each.
  const GuiRect& left = spellUiLabel(0)->boxRect;
  const GuiRect& right = spellUiLabel(1)->boxRect;
  EXPECT_FLOAT_EQ(left.top, 0);
  EXPECT_FLOAT_EQ(left.bottom, ROW_H);
  EXPECT_FLOAT_EQ(left.left, W - 2 * CELL_W);
  EXPECT_FLOAT_EQ(left.right, W - CELL_W);
  EXPECT_FLOAT_EQ(right.left, W - CELL_W);
  EXPECT_FLOAT_EQ(right.right, W);

  // An empty slot gives an empty label, which draws no text.
  player->setSpell(0, nullptr);
  step();
  EXPECT_EQ(drawnTexts(), (std::vector<std::string>{"Water globe"}));
}

TEST_F(SpellUiTest, CtrlShowsTenButtonsInTwoRowsOfFive) {
  step();
  EXPECT_TRUE(frame(true));
  EXPECT_FALSE(spellUiPanel()->isHidden());
  EXPECT_TRUE(spellUiCtrlHeld);
  EXPECT_FALSE(cursorHidden());
  EXPECT_EQ(drawnTexts(), (std::vector<std::string>{"Fireball", "Water globe", "Fireball", "Water globe", "Fracture"}));
  EXPECT_EQ(fills(SPELL_UI_NORMAL_FILL), 2 + 10);
  EXPECT_EQ(fills(SPELL_UI_OVER_FILL) + fills(SPELL_UI_PRESSED_FILL), 0);
  for (int i = 0; i < SPELL_GRID_CELLS; i++) {
    SCOPED_TRACE(i);
    const GuiRect& r = spellUiCell(i)->boxRect;
    const int row = i / SPELL_GRID_COLUMNS, column = i % SPELL_GRID_COLUMNS;
    EXPECT_FLOAT_EQ(r.left, column * CELL_W);
    EXPECT_FLOAT_EQ(r.right, (column + 1) * CELL_W);
    EXPECT_FLOAT_EQ(r.top, PANEL_TOP + row * ROW_H);
    EXPECT_FLOAT_EQ(r.bottom, PANEL_TOP + (row + 1) * ROW_H);
    EXPECT_EQ(spellUiCell(i)->command, SPELL_COMMAND_BASE + i);
    EXPECT_EQ(cellState(i), ".normal");
  }
}

TEST_F(SpellUiTest, ClicksBindTheCellsSpellFromTheNextStep) {
  step();
  frame(true);
  struct Case {
    int cell, button;
    const char* left;
    const char* right;
  } cases[] = {
      {2, VK_RBUTTON, "Fireball", "Fracture"},   // right button: right slot
      {1, VK_MBUTTON, "Water globe", "Fracture"},  // any other button: left slot
      {0, VK_LBUTTON, "Fireball", "Fracture"},
      {7, VK_RBUTTON, "Fireball", "Fracture"},   // an empty cell changes nothing
      {3, VK_LBUTTON, "Fireball", "Fracture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    clickCell(c.cell, c.button);
    EXPECT_STREQ(player->leftSpell->name, c.left);
    EXPECT_STREQ(player->rightSpell->name, c.right);
    step();
    const std::vector<std::string> texts = drawnTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], c.left);
    EXPECT_EQ(texts[1], c.right);
  }
}

TEST_F(SpellUiTest, HandlerIgnoresCommandsOutsideTheGridAndWithoutPlayer) {
  SpellUiHandler handler;
  GuiCommandEvent event;
  event.value = VK_RBUTTON;
  for (int command : {0, 99, SPELL_COMMAND_BASE + SPELL_GRID_CELLS, -5}) {
    event.command = command;
    EXPECT_EQ(handler.handleEvent(&event, spellUiScreen()->root, GUI_ROUTE_BUBBLE), GUI_HANDLED);
  }
  EXPECT_STREQ(player->rightSpell->name, "Water globe");
  currentPlayer = nullptr;
  event.command = SPELL_COMMAND_BASE + 2;
  EXPECT_EQ(handler.handleEvent(&event, spellUiScreen()->root, GUI_ROUTE_BUBBLE), GUI_HANDLED);
  EXPECT_STREQ(player->rightSpell->name, "Water globe");
  currentPlayer = player;
  EXPECT_EQ(handler.handleEvent(&event, spellUiScreen()->root, GUI_ROUTE_BUBBLE), GUI_HANDLED);
  EXPECT_STREQ(player->rightSpell->name, "Fracture");
}

TEST_F(SpellUiTest, ReleasingCtrlHidesThePanelAndResetsItsButtons) {
  frame(true);
  const GuiRect& r = spellUiCell(0)->boxRect;
  const GuiRect& r1 = spellUiCell(1)->boxRect;
  post(EV_MOUSE_MOVE, 0, r1.left + 5, r1.top + 5, 0);
  frame(true);
  EXPECT_EQ(cellState(1), ".over");
  fakeHeld[VK_LBUTTON] = true;
  post(EV_MOUSE_MOVE, 0, r.left + 5, r.top + 5, 0);
  post(EV_BUTTON_DOWN, VK_LBUTTON, r.left + 5, r.top + 5, INPUT_LBUTTON);
  frame(true);
  EXPECT_EQ(cellState(0), ".pressed");
  EXPECT_EQ(cellState(1), ".normal");

  EXPECT_FALSE(frame(false));
  EXPECT_TRUE(spellUiPanel()->isHidden());
  EXPECT_EQ(cellState(0), ".normal");
  // Released over the hidden panel: no binding.
  fakeHeld[VK_LBUTTON] = false;
  post(EV_BUTTON_UP, VK_LBUTTON, r.left + 5, r.top + 5, 0);
  frame(false);
  EXPECT_STREQ(player->leftSpell->name, "Fireball");
  frame(true);
  EXPECT_EQ(cellState(0), ".normal");

  // A hovered button is reset too.
  const GuiRect& r3 = spellUiCell(3)->boxRect;
  post(EV_MOUSE_MOVE, 0, r3.left + 5, r3.top + 5, 0);
  frame(true);
  EXPECT_EQ(cellState(3), ".over");
  frame(false);
  EXPECT_EQ(cellState(3), ".normal");
}

TEST_F(SpellUiTest, CtrlHoldsBackMouseLookAndCasting) {
  setMousePosition(W / 2.0f, H / 2.0f);
  // Mouse look is running; Ctrl stops it for the frames it is held.
  camera.mouseLookActive = true;
  lookFrame(true);
  EXPECT_FALSE(camera.mouseLookActive);
  EXPECT_FALSE(cursorHidden());
  EXPECT_TRUE(spellUiCtrlHeld);

  // Right click on "Fracture" while held: bound, but nothing cast.
  clickCell(2, VK_RBUTTON);
  Vec4 move{0, 0, 0, 0};
  press(VK_RBUTTON);
  player->updateControl(0.05f, 0.4f, move, identityCamera(player->position), 0);
  step();
  EXPECT_EQ(FaultMissile::instances.count() + Waterball::instances.count(), 0);

  // Released: mouse look resumes and the next right click launches a fault.
  lookFrame(false);
  EXPECT_TRUE(camera.mouseLookActive);
  EXPECT_TRUE(cursorHidden());
  EXPECT_FALSE(spellUiCtrlHeld);
  press(VK_RBUTTON);
  player->updateControl(0.05f, 0.4f, move, identityCamera(player->position), 0);
  step();
  EXPECT_EQ(FaultMissile::instances.count(), 1);
}

TEST_F(SpellUiTest, DevModeIgnoresCtrl) {
  step();
  frame(false);
  gameMode.devMode = true;
  camera.mouseLookActive = false;
  lookFrame(true);
  EXPECT_TRUE(spellUiPanel()->isHidden());
  EXPECT_FALSE(spellUiCtrlHeld);
}

TEST_F(SpellUiTest, NoScreenNoWork) {
  shutdownSpellUi();
  EXPECT_EQ(spellUiScreen(), nullptr);
  fakeHeld[VK_CONTROL] = true;
  EXPECT_FALSE(updateSpellUiFrame());
  EXPECT_FALSE(spellUiCtrlHeld);
  updateSpellUiLabels();
  drawSpellUi();
  resizeSpellUi();
  EXPECT_TRUE(renderer.calls.empty());
}

TEST_F(SpellUiTest, ResizeLaysTheTreeOutForTheNewSize) {
  renderer.w = 2560, renderer.h = 1440;  // GUI scale 3: 48-pixel units
  resizeSpellUi();
  EXPECT_EQ(spellUiScreen()->scale, 3);
  EXPECT_FLOAT_EQ(spellUiCell(9)->boxRect.left, 4 * 512.0f);
  EXPECT_FLOAT_EQ(spellUiCell(9)->boxRect.bottom, 1440);
  EXPECT_FLOAT_EQ(spellUiPanel()->boxRect.top, 1440 - 6 * 48);
}

}  // namespace
