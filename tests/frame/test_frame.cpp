#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/windowProc.h"
#include "camera.h"
#include "gameFixture.h"
#include "gameFrame.h"
#include "gameState.h"

namespace {

constexpr int W = 640, H = 480;

void point(const D3DMatrix& m, float x, float y, float z, float out[3]) {
  for (int j = 0; j < 3; j++) out[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
}

TEST(FrameCamera, ViewMatrixInvertsTheCamera) {
  camera = CameraState{};
  camera.yaw = 0.7f;
  camera.pitch = -0.3f;
  camera.roll = camera.prevRoll = 0.2f;
  camera.position = camera.prevPosition = Vec4{5, 6, 7, 1};
  const Matrix4 cam = cameraMatrix(1);
  const D3DMatrix v = viewMatrixOf(cam);
  float p[3];
  point(v, 5, 6, 7, p);  // the camera itself
  for (float c : p) EXPECT_NEAR(c, 0, 1e-5);
  // Two units along the viewing direction, one along the side and up axes.
  const Vec4 q = cam.row[3] + cam.row[2] * 2 + cam.row[0] - cam.row[1] * 3;
  point(v, q.x, q.y, q.z, p);
  EXPECT_NEAR(p[0], 1, 1e-5);
  EXPECT_NEAR(p[1], -3, 1e-5);
  EXPECT_NEAR(p[2], 2, 1e-5);
  EXPECT_EQ(v.m[3][3], 1.0f);
  EXPECT_EQ(v.m[0][3], 0.0f);
}

TEST(FrameCamera, ZoomIsInterpolatedAndExtrapolated) {
  camera = CameraState{};
  camera.prevZoom = 2;
  camera.zoom = 4;
  EXPECT_FLOAT_EQ(frameZoom(0), 2);
  EXPECT_FLOAT_EQ(frameZoom(0.5f), 3);
  EXPECT_FLOAT_EQ(frameZoom(1), 4);
  EXPECT_FLOAT_EQ(frameZoom(1.5f), 5);  // a forced frame after a stall
}

TEST(FrameSun, ZenithAngleInWholeDegrees) {
  struct Case {
    float y;
    int degrees;
  } cases[] = {{1, 0}, {0, 90}, {-1, 180}, {0.5f, 60}, {std::cos(0.5f), 29}, {1.0000001f, 0}, {-1.5f, 180}};
  for (const Case& c : cases) EXPECT_EQ(sunZenithDegreesRounded(c.y), c.degrees) << c.y;
}

// Each help text, line by line as the player must see it, every line
// (the last too) ended by a line feed.
TEST(FrameHelp, TextsAreExactlyTheirLines) {
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {GAME_HELP_TEXT,
       {"F1: show/hide this", "F9: game/dev mode", "WASD/arrows: move", "double-tap forward or backward: dash",
        "Space/PgUp: move up", "X/C/PgDn: move down", "hold Ctrl: select spells", "LMB/RMB: fire assigned spell",
        "Ctrl-G: generate new world", "Ctrl-...: other dev-mode keys", "PrintScreen: screenshot",
        "Alt-Enter: toggle fullscreen", "Alt-F4: quit"}},
      {DEV_HELP_TEXT,
       {"F1: show/hide this", "F9: game/dev mode", "WASD/arrows: move", "Shift: move faster", "F5: toggle post-effect",
        "F6: toggle anti-aliasing", "Right mouse: set sun position", "G: generate new world",
        "H: add water everywhere", "R: erode land", "PrintScreen: screenshot", "Alt-Enter: toggle fullscreen",
        "Alt-F4: quit"}},
  };
  for (const auto& c : cases) {
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    EXPECT_EQ(std::string(c.text), expected);
  }
}

TEST(FrameRateHint, ToldOnceAfterFiveSlowSecondsInARow) {
  struct Case {
    const char* name;
    std::vector<int> fps;
    int scale;
    int toldAt;  // second (1-based) of the hint, 0: never
  };
  const Case cases[] = {
      {"slow from the start: the first three seconds do not count", {3, 3, 3, 3, 3, 3, 3, 3, 3}, 100, 8},
      {"a good second starts the count again", {3, 3, 3, 5, 5, 5, 25, 5, 5, 5, 5, 5, 5}, 100, 12},
      {"fast enough", {30, 30, 25, 20, 20, 20, 20, 20, 20, 20}, 100, 0},
      {"already at the smallest scale", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 25, 0},
      {"told only once", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 50, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameRateWatch w;
    int toldAt = 0, told = 0;
    for (size_t i = 0; i < c.fps.size(); i++)
      if (frameRateWatchSecond(&w, c.fps[i], c.scale)) {
        told++;
        toldAt = (int)i + 1;
      }
    EXPECT_EQ(toldAt, c.toldAt);
    EXPECT_EQ(told, c.toldAt ? 1 : 0);
  }
}

// ---- mouse look ---------------------------------------------------------------

bool g_spellUiUp = false;

class MouseLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetFakeInput();
    DisplayHooks hooks;
    hooks.backBufferSize = [](int* w, int* h) {
      *w = W;
      *h = H;
    };
    setDisplayHooks(hooks);
    // A held button captures the mouse, which keeps it "in the window".
    press(VK_LBUTTON);
    updateMouseInWindow();
    camera = CameraState{};
    gameMode = GameModeState{};
    g_spellUiUp = false;
    frameHooks.spellUiVisible = [] { return g_spellUiUp; };
    // The cursor starts at the centre, where mouse look keeps it.
    moveMouse(W / 2, H / 2);
    float dx, dy;
    takeMouseMotion(&dx, &dy);
  }
  void TearDown() override {
    frameHooks = FrameHooks{};
    setDisplayHooks(DisplayHooks{});
    resetInputState();
  }
  static void moveMouse(int x, int y) {
    WindowMessage msg;
    msg.x = x;
    msg.y = y;
    postInputEvent(EV_MOUSE_MOVE, msg);
  }
  // What the window system reports after a frame's look: first the cursor
  // back at the centre (the look's own move), then the hand's motion.
  static void lookMove(int dx, int dy) {
    moveMouse(W / 2, H / 2);
    moveMouse(W / 2 + dx, H / 2 + dy);
  }
};

TEST_F(MouseLookTest, FirstFrameOnlyCentresThenTheOffsetTurns) {
  for (bool dev : {false, true}) {
    SCOPED_TRACE(dev ? "dev mode" : "game mode");
    SetUp();
    gameMode.devMode = dev;
    moveMouse(W / 2 + 100, H / 2 - 50);
    frameMouseLook(0, W, H);  // mouse look was not active: nothing turns
    EXPECT_EQ(camera.yaw, 0);
    EXPECT_EQ(camera.pitch, 0);
    EXPECT_TRUE(camera.mouseLookActive);
    EXPECT_TRUE(cursorHidden());
    lookMove(100, -50);
    frameMouseLook(0, W, H);
    EXPECT_FLOAT_EQ(camera.yaw, -0.002f * 100);
    EXPECT_FLOAT_EQ(camera.pitch, 0.002f * 50);
  }
}

TEST_F(MouseLookTest, DevModeDividesByTheInterpolatedZoom) {
  gameMode.devMode = true;
  camera.prevZoom = 2;
  camera.zoom = 6;
  camera.mouseLookActive = true;
  moveMouse(W / 2 - 40, H / 2);
  frameMouseLook(0.5f, W, H);  // zoom 4
  EXPECT_FLOAT_EQ(camera.yaw, 0.002f * 40 / 4);
  EXPECT_EQ(camera.roll, 0);
}

TEST_F(MouseLookTest, GameModeRollsWithTheTurnAndTheMoveLength) {
  camera.prevMoveLength = 0.2f;
  camera.moveLength = 0.6f;
  camera.mouseLookActive = true;
  camera.zoom = camera.prevZoom = 4;  // the zoom does not slow the game-mode look
  moveMouse(W / 2 + 50, H / 2);
  frameMouseLook(0.5f, W, H);
  const float dyaw = -0.002f * 50;
  EXPECT_FLOAT_EQ(camera.yaw, dyaw);
  EXPECT_FLOAT_EQ(camera.roll, dyaw * 0.4f * 0.2f);
}

TEST_F(MouseLookTest, SpellScreenStopsTheLookWithoutTouchingTheCursor) {
  camera.mouseLookActive = true;
  setCursorHidden(true);
  g_spellUiUp = true;
  moveMouse(W / 2 + 80, H / 2 + 80);
  frameMouseLook(0, W, H);
  EXPECT_EQ(camera.yaw, 0);
  EXPECT_EQ(camera.pitch, 0);
  EXPECT_FALSE(camera.mouseLookActive);
  EXPECT_TRUE(cursorHidden());  // left as it was
  // In dev mode the selection screen does not exist.
  gameMode.devMode = true;
  frameMouseLook(0, W, H);
  EXPECT_TRUE(camera.mouseLookActive);
}

TEST_F(MouseLookTest, InactiveWindowOrMouseOutsideStopsTheLook) {
  for (int variant = 0; variant < 2; variant++) {
    SetUp();
    camera.mouseLookActive = true;
    setCursorHidden(true);
    if (variant == 0) {
      setWindowActive(false);
    } else {
      releaseKey(VK_LBUTTON);  // no capture, and no cursor over a window here
      updateMouseInWindow();
      ASSERT_FALSE(mouseInWindow());
    }
    moveMouse(W / 2 + 80, H / 2);
    frameMouseLook(0, W, H);
    EXPECT_EQ(camera.yaw, 0) << variant;
    EXPECT_FALSE(camera.mouseLookActive) << variant;
    EXPECT_FALSE(cursorHidden()) << variant;
  }
}

TEST_F(MouseLookTest, PitchStaysClampedUnderLargeMoves) {
  camera.mouseLookActive = true;
  for (int i = 0; i < 20; i++) {
    lookMove(0, -H / 2);
    frameMouseLook(0, W, H);
  }
  EXPECT_FLOAT_EQ(camera.pitch, CAMERA_MAX_PITCH);
}

// However the window system spreads 90 pixels of motion over events and
// frames, the camera turns by 90 pixels' worth. Each string is a schedule:
// a number is a mouse-move event at centre + that many pixels, 'c' the event
// of the look's own move back to the centre, '|' a frame.
TEST_F(MouseLookTest, MotionSplitOverFramesTurnsAsMuchAsInOne) {
  const char* schedules[] = {
      "30 60 90 |",                  // one frame, three events
      "30 | c 30 | c 30 |",          // one event per frame
      "30 | | c 60 |",               // a frame with no event in between
      "30 | 60 c 30 |",              // an event from before the move arrives late
      "30 60 | 75 c | 15 |",         // and once more after a frame
      "90 | c | | c |",              // the centre event comes late and repeated frames see nothing new
  };
  for (const char* schedule : schedules) {
    SCOPED_TRACE(schedule);
    SetUp();
    camera.mouseLookActive = true;
    for (const char* p = schedule; *p;) {
      if (*p == ' ') {
        p++;
      } else if (*p == '|') {
        frameMouseLook(0, W, H);
        p++;
      } else if (*p == 'c') {
        moveMouse(W / 2, H / 2);
        p++;
      } else {
        char* end = nullptr;
        const long dx = strtol(p, &end, 10);
        moveMouse(W / 2 + (int)dx, H / 2);
        p = end;
      }
    }
    EXPECT_NEAR(camera.yaw, -0.002f * 90, 1e-6f);
  }
}

}  // namespace
