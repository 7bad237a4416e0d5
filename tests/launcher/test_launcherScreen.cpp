/*
 * Builds the launcher's GUI tree over a software renderer that draws into an in-memory pixel
 * buffer. It then checks the labels, the layout at several window sizes, the settings and actions
 * each command triggers, clicks delivered through the input queue, and the drawn pixels. Each test
 * calls open() first, which rebuilds the target, tree, screen and handler. SetUp resets the
 * settings, the input state and the recorded actions, so no test sees another's toggles. Actions
 * only record their name, so the tests can check which one a command ran.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input.h"
#include "app/settings.h"
#include "app/windowProc.h"
#include "launcherScreen.h"
#include "swrender.h"

// The launcher's screen with the real font, drawn in memory: its layout at
// two window sizes, its labels, its commands and its pixels.
namespace {

// Names of the launcher actions run so far, in order. The lambdas installed in open() fill it, and
// it is cleared in SetUp and before each command step.
std::vector<std::string> g_actions;

class LauncherScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    registerStandardBehaviours();
    resetSettings();
    resetInputState();
    g_actions.clear();
    renderer.setFont(renderer.loadFont(VALDRUNE_FONT_FILE));
    // The layout expectations below are written in 16-pixel units, so the test stops here if the
    // font yields another unit.
    ASSERT_EQ(renderer.unit(), 16);
  }
  void TearDown() override {
    // The hooks are reset as well because they are set through free functions and outlive the
    // fixture.
    delete screen;
    delete handler;
    setGuiKeyDownNow(nullptr);
    setDisplayHooks(DisplayHooks{});
  }
  // Can be called again within one test: it frees the previous screen and handler first. The
  // buffer holds w*h 32-bit pixels, so the pitch is w*4 bytes. The handler sits on the root, so
  // command events bubbling up from any child reach it.
  void open(int w, int h) {
    delete screen;
    delete handler;
    buffer.assign((size_t)w * h, 0);
    renderer.setTarget(buffer.data(), w * 4, w, h);
    root = buildLauncherTree(renderer.unit());
    screen = new GuiScreen(&renderer, root, LAUNCHER_REF_WIDTH, LAUNCHER_REF_HEIGHT);
    LauncherActions actions;
    actions.start = [] { g_actions.push_back("start"); };
    actions.quit = [] { g_actions.push_back("quit"); };
    actions.visitSite = [] { g_actions.push_back("visit"); };
    handler = new LauncherHandler(actions);
    root->addHandler(handler);
  }
  // Returns the text of the named button's state child; each button holds one such child per
  // visual state.
  std::string label(const char* button, const char* state = ".normal") {
    return root->findChild(button)->findChild(state)->text;
  }
  // Sends the event from the Start button, bubbling up to the root's handler, whatever the id.
  void command(int id) {
    GuiCommandEvent e;
    e.command = id;
    sendEvent(&e, root->findChild(LAUNCHER_START_NAME), GUI_ROUTE_BUBBLE);
  }

  SoftwareGuiRenderer renderer;
  std::vector<uint32_t> buffer;
  GuiScreen* screen = nullptr;
  GuiElement* root = nullptr;
  LauncherHandler* handler = nullptr;
};

// With settings reset in SetUp, every visual state of each toggle shows windowed mode,
// anti-aliasing off and vsync on.
TEST_F(LauncherScreen, FirstStartShowsTheDefaults) {
  open(640, 480);
  for (const char* state : {".normal", ".over", ".pressed"}) {
    EXPECT_EQ(label(LAUNCHER_FULLSCREEN_NAME, state), "In window");
    EXPECT_EQ(label(LAUNCHER_ANTI_ALIASING_NAME, state), "Anti-aliasing: off");
    EXPECT_EQ(label(LAUNCHER_VSYNC_NAME, state), "VSync: on");
  }
  EXPECT_EQ(label(LAUNCHER_START_NAME), "Start");
  EXPECT_EQ(label(LAUNCHER_QUIT_NAME), "Quit");
  EXPECT_EQ(label(LAUNCHER_VISIT_SITE_NAME), "Visit site");
}

TEST_F(LauncherScreen, LayoutFillsTheWindowAndScalesWithIt) {
  // The root is always 40 x 30 units, centred when the window is larger. At 1000 x 700 and scale 1
  // it is 640 x 480 at ((1000-640)/2, (700-480)/2) = (180, 110). At 1280 x 960 the scale is 2, so
  // the unit is 32. At 300 x 200 the scale stays 1 and the root starts at the corner.
  struct Case {
    int w, h, scale;
    float rootLeft, rootTop;
  } cases[] = {
      {640, 480, 1, 0, 0},
      {1280, 960, 2, 0, 0},
      {1000, 700, 1, 180, 110},  // centred
      {300, 200, 1, 0, 0},       // too small: scale 1, overflowing right and down
  };
  for (const Case& c : cases) {
    open(c.w, c.h);
    const float u = 16.0f * c.scale;
    EXPECT_EQ(screen->scale, c.scale) << c.w;
    const GuiRect& r = root->boxRect;
    EXPECT_FLOAT_EQ(r.left, c.rootLeft) << c.w;
    EXPECT_FLOAT_EQ(r.top, c.rootTop) << c.w;
    EXPECT_FLOAT_EQ(r.right - r.left, 40 * u) << c.w;
    EXPECT_FLOAT_EQ(r.bottom - r.top, 30 * u) << c.w;
    // Start in the bottom right, Quit in the bottom left, Visit site between.
    const GuiRect& start = root->findChild(LAUNCHER_START_NAME)->boxRect;
    const GuiRect& quit = root->findChild(LAUNCHER_QUIT_NAME)->boxRect;
    const GuiRect& visit = root->findChild(LAUNCHER_VISIT_SITE_NAME)->boxRect;
    const float border = (float)c.scale;  // one pixel times the scale
    // At 640 x 480, Start ends at x 624 and y 448 and is 11*16 + 2 = 178 pixels wide.
    EXPECT_FLOAT_EQ(start.right, r.right - u) << c.w;
    EXPECT_FLOAT_EQ(start.bottom, r.bottom - 2 * u) << c.w;
    EXPECT_FLOAT_EQ(start.right - start.left, 11 * u + 2 * border) << c.w;
    EXPECT_FLOAT_EQ(quit.left, r.left + u) << c.w;
    EXPECT_FLOAT_EQ((visit.left + visit.right) / 2, (r.left + r.right) / 2) << c.w;
    // The toggles: 25 x 3 units plus borders, centred, their tops 9, 12.5, 16.5 units down.
    const GuiRect& aa = root->findChild(LAUNCHER_ANTI_ALIASING_NAME)->boxRect;
    // In the centred case the anti-aliasing toggle's top is 110 + 12.5*16 = 310.
    EXPECT_FLOAT_EQ(aa.top, r.top + 12.5f * u) << c.w;
    EXPECT_FLOAT_EQ(aa.bottom - aa.top, 3 * u + 2 * border) << c.w;
    EXPECT_FLOAT_EQ((aa.left + aa.right) / 2, (r.left + r.right) / 2) << c.w;
  }
}

TEST_F(LauncherScreen, CommandsToggleTheSettingsAndRunTheActions) {
  open(640, 480);
  // Reading the steps, settingsFlags starts at 0x4; anti-aliasing flips 0x2, fullscreen 0x1 and
  // vsync 0x4. The unknown command 99 changes nothing and runs no action.
  struct Step {
    int command;
    uint32_t flags;  // the settings afterwards
    const char* action;
  } steps[] = {
      {LAUNCHER_TOGGLE_ANTI_ALIASING, 0x6, ""},
      {LAUNCHER_TOGGLE_ANTI_ALIASING, 0x4, ""},
      {LAUNCHER_TOGGLE_FULLSCREEN, 0x5, ""},
      {LAUNCHER_TOGGLE_VSYNC, 0x1, ""},
      {LAUNCHER_TOGGLE_VSYNC, 0x5, ""},
      {LAUNCHER_VISIT_SITE, 0x5, "visit"},
      {99, 0x5, ""},
      {LAUNCHER_QUIT, 0x5, "quit"},
      {LAUNCHER_START, 0x5, "start"},
  };
  for (const Step& s : steps) {
    // Cleared per step, so each row checks only the action its own command ran.
    g_actions.clear();
    command(s.command);
    EXPECT_EQ(settingsFlags(appSettings()), s.flags) << s.command;
    EXPECT_EQ(g_actions.empty() ? "" : g_actions[0], s.action) << s.command;
  }
  // After the steps fullscreen is on, while anti-aliasing and vsync were each toggled twice back
  // to their defaults.
  EXPECT_EQ(label(LAUNCHER_FULLSCREEN_NAME, ".over"), "Fullscreen");
  EXPECT_EQ(label(LAUNCHER_ANTI_ALIASING_NAME, ".pressed"), "Anti-aliasing: off");
  EXPECT_EQ(label(LAUNCHER_VSYNC_NAME), "VSync: on");
}

bool g_leftDown = false;
// Reports the left button down only while g_leftDown is set; the fake back buffer matches the 640
// x 480 target used by open().
bool fakeKeyDownNow(int code) { return code == VK_LBUTTON && g_leftDown; }
void fakeBackBuffer(int* w, int* h) { *w = 640, *h = 480; }

TEST_F(LauncherScreen, ClicksReachTheTogglesThroughTheInputQueue) {
  open(640, 480);
  DisplayHooks hooks;
  hooks.backBufferSize = fakeBackBuffer;
  setDisplayHooks(hooks);
  setGuiKeyDownNow(fakeKeyDownNow);
  const GuiRect& aa = root->findChild(LAUNCHER_ANTI_ALIASING_NAME)->boxRect;
  const int x = (int)(aa.left + aa.right) / 2, y = (int)(aa.top + aa.bottom) / 2;
  // Queues one mouse message carrying the current left-button state and processes the queue at
  // once, so each event is handled before the next state change.
  auto post = [&](int kind, int px, int py) {
    WindowMessage m;
    m.x = px, m.y = py, m.key = VK_LBUTTON;
    m.flags = g_leftDown ? (uint32_t)INPUT_LBUTTON : 0u;
    postInputEvent(kind, m);
    screen->processInput();
  };
  // A click toggles; a press released outside the button does nothing.
  post(EV_MOUSE_MOVE, x, y);
  // Press and release on the toggle's centre turn anti-aliasing from off to on.
  g_leftDown = true;
  post(EV_BUTTON_DOWN, x, y);
  g_leftDown = false;
  post(EV_BUTTON_UP, x, y);
  EXPECT_TRUE(appSettings().antiAliasing);
  // This press is released at y 20, above the toggle, which starts 200 pixels down: the setting
  // stays on and nothing remains captured.
  g_leftDown = true;
  post(EV_BUTTON_DOWN, x, y);
  post(EV_MOUSE_MOVE, x, 20);
  g_leftDown = false;
  post(EV_BUTTON_UP, x, 20);
  EXPECT_TRUE(appSettings().antiAliasing);
  EXPECT_EQ(screen->captured, nullptr);
}

TEST_F(LauncherScreen, PixelsShowTheBackgroundButtonsAndTheirBorders) {
  open(640, 480);
  renderer.clear(0);
  screen->draw();
  // Reads a pixel of the 640-wide buffer with its alpha byte masked off.
  auto at = [&](float x, float y) { return buffer[(size_t)y * 640 + (size_t)x] & 0x00FFFFFF; };
  EXPECT_EQ(at(2, 2), 0x101010u);  // the root's background
  const GuiElement* normal = root->findChild(LAUNCHER_VSYNC_NAME)->findChild(".normal");
  const GuiRect& b = normal->boxRect;
  EXPECT_EQ(at(b.left + 2, b.top + 2), 0x323232u);         // inside, away from the text
  // Borders lie just outside the .normal box: lighter on the top and left, darker on the bottom
  // and right. The top-right corner pixel takes the right border's colour and the bottom-left the
  // left border's.
  EXPECT_EQ(at(b.left - 1, b.top - 1), 0x505050u);         // top-left corner: the top border
  EXPECT_EQ(at(b.right, b.bottom), 0x1E1E1Eu);             // bottom-right corner: the bottom border
  EXPECT_EQ(at(b.right, b.top - 1), 0x1E1E1Eu);            // top-right corner: the right border
  EXPECT_EQ(at(b.left - 1, b.bottom), 0x505050u);          // bottom-left corner: the left border
  // The label is drawn in the button's text colour somewhere along its middle row.
  bool textSeen = false;
  // Scans the box's vertical middle row for the text colour.
  for (float x = b.left; x < b.right; x++) textSeen |= at(x, (b.top + b.bottom) / 2) == 0xC8C8C8u;
  EXPECT_TRUE(textSeen);
}

}  // namespace
