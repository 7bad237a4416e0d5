/*
 * Tests the window procedure and input queue against fake display hooks: fakeResize records every
 * resize request in g_resizes and sets the fullscreen state only when g_resizeSucceeds is true,
 * while fakeBackBuffer reports g_bbWidth by g_bbHeight. The small builders make WindowMessage
 * values, and popAll drains the queue that windowProc fills. Each test feeds messages through
 * windowProc or toggleFullscreen, then checks the queued InputEvent records, the per-step key bits
 * and the recorded resizes. The fixture resets input, window-procedure and fullscreen state and
 * reinstalls the hooks before each test, and resets the state again afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <vector>

#include "app/input.h"
#include "app/mainLoop.h"
#include "app/settings.h"
#include "app/windowProc.h"

// The window procedure driven by synthetic messages: input records, key bits,
// the window states and the fullscreen toggle. No window exists, so the
// platform calls it makes do nothing.
namespace {

// The back-buffer size that positions are clamped to, so the largest valid coordinate is 639, 359;
// leaving fullscreen with a 0 x 0 saved client size asks for half of it, e.g. 1280 x 720 gives 640
// x 360.
int g_bbWidth = 640, g_bbHeight = 360;
// One entry per call of the resize hook, kept in call order so tests can check both the count and
// the arguments.
struct ResizeCall {
  int w, h;
  bool fullscreen;
};
std::vector<ResizeCall> g_resizes;
// When false, fakeResize still records the call but returns false before touching the fullscreen
// state, which is how a failed display reset is imitated.
bool g_resizeSucceeds = true;

// The call is recorded before the success check, so failed attempts are counted too.
bool fakeResize(int w, int h, bool fullscreen) {
  g_resizes.push_back({w, h, fullscreen});
  if (!g_resizeSucceeds) return false;
  setFullscreenState(fullscreen);
  return true;
}
void fakeBackBuffer(int* w, int* h) {
  *w = g_bbWidth;
  *h = g_bbHeight;
}

WindowMessage msg(int type, int key = 0) {
  WindowMessage m;
  m.type = type;
  m.key = key;
  return m;
}
// The type parameter lets the same builder make MSG_SYS_KEY_DOWN messages, the Alt combinations.
WindowMessage keyDown(int key, bool repeat = false, int type = MSG_KEY_DOWN) {
  WindowMessage m = msg(type, key);
  m.repeat = repeat;
  return m;
}
WindowMessage at(int type, int x, int y, int key = 0) {
  WindowMessage m = msg(type, key);
  m.x = x;
  m.y = y;
  return m;
}
// The position is fixed at 10, 20 so tests can check that wheel events carry the message's
// position; delta is in raw units, 120 to a notch.
WindowMessage wheel(int delta) {
  WindowMessage m = at(MSG_MOUSE_WHEEL, 10, 20);
  m.wheelDelta = delta;
  return m;
}

// Pops until the queue reports empty, so the events come back first in first out and the queue is
// left empty.
std::vector<InputEvent> popAll() {
  std::vector<InputEvent> out;
  InputEvent e;
  while (popInputEvent(&e)) out.push_back(e);
  return out;
}

class WindowProcTest : public ::testing::Test {
 protected:
  // The hooks are installed after the resets so every test starts windowed, with an empty queue,
  // no recorded resizes and a 640 x 360 back buffer.
  void SetUp() override {
    resetInputState();
    resetWindowProcState();
    setFullscreenState(false);
    g_resizes.clear();
    g_resizeSucceeds = true;
    g_bbWidth = 640, g_bbHeight = 360;
    DisplayHooks hooks;
    hooks.resize = fakeResize;
    hooks.backBufferSize = fakeBackBuffer;
    setDisplayHooks(hooks);
  }
  void TearDown() override {
    resetWindowProcState();
    resetInputState();
    setFullscreenState(false);
  }
};

}  // namespace

// All three downs are queued, but only the first lacks INPUT_REPEAT, and it alone sets the pressed
// bit.
TEST_F(WindowProcTest, HeldKeyGivesOnePressAndRepeats) {
  windowProc(keyDown('W'));
  windowProc(keyDown('W', true));
  windowProc(keyDown('W', true));
  EXPECT_TRUE(keyPressed('W'));
  EXPECT_FALSE(keyReleased('W'));
  auto ev = popAll();
  ASSERT_EQ(ev.size(), 3u);
  for (size_t i = 0; i < ev.size(); i++) {
    EXPECT_EQ(ev[i].kind, EV_KEY_DOWN);
    EXPECT_EQ(ev[i].key, 'W');
    EXPECT_EQ(ev[i].flags & INPUT_REPEAT, i == 0 ? 0u : (uint32_t)INPUT_REPEAT);
  }
  // Next step: repeats alone do not set the pressed bit.
  discardInputEvents();
  windowProc(keyDown('W', true));
  EXPECT_FALSE(keyPressed('W'));
}

// discardInputEvents ends the step: it empties the queue and clears both the pressed and released
// bits.
TEST_F(WindowProcTest, PressAndReleaseInOneStepSetBothBits) {
  windowProc(keyDown(VK_SPACE));
  WindowMessage up = msg(MSG_KEY_UP, VK_SPACE);
  windowProc(up);
  EXPECT_TRUE(keyPressed(VK_SPACE));
  EXPECT_TRUE(keyReleased(VK_SPACE));
  EXPECT_FALSE(keyPressed('A'));
  discardInputEvents();
  EXPECT_FALSE(keyPressed(VK_SPACE));
  EXPECT_FALSE(keyReleased(VK_SPACE));
  EXPECT_EQ(queuedInputEvents(), 0);
}

// Alt+Enter goes through the resize hook, which succeeds here, so the state becomes fullscreen
// without a key event or a pressed bit.
TEST_F(WindowProcTest, SystemKeys) {
  // Alt+Enter switches the display and posts no event.
  windowProc(keyDown(VK_RETURN, false, MSG_SYS_KEY_DOWN));
  EXPECT_EQ(queuedInputEvents(), 0);
  EXPECT_TRUE(isFullscreen());
  EXPECT_FALSE(keyPressed(VK_RETURN));
  // Alt with another key: an ordinary key-down event.
  windowProc(keyDown('X', false, MSG_SYS_KEY_DOWN));
  windowProc(msg(MSG_SYS_KEY_UP, 'X'));
  auto ev = popAll();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].kind, EV_KEY_DOWN);
  EXPECT_EQ(ev[1].kind, EV_KEY_UP);
  EXPECT_TRUE(keyPressed('X'));
  // Alt+F4 closes: the window is destroyed, the loop's quit message posted.
  setWindowActive(true);
  EXPECT_FALSE(takeQuitMessage());
  windowProc(keyDown(VK_F4, false, MSG_SYS_KEY_DOWN));
  EXPECT_EQ(queuedInputEvents(), 0);
  EXPECT_TRUE(takeQuitMessage());
  EXPECT_FALSE(windowActive());
  // F4 without Alt is just a key.
  windowProc(keyDown(VK_F4));
  EXPECT_FALSE(takeQuitMessage());
  EXPECT_EQ(queuedInputEvents(), 1);
}

// MSG_CLOSE only posts a quit message; the pump turns it into a quit request, and a second pump
// finds nothing because the message was taken.
TEST_F(WindowProcTest, CloseAndDestroyEndTheLoopThroughThePump) {
  clearQuitRequest();
  windowProc(msg(MSG_CLOSE));
  pumpMessages();  // the pump takes the quit message
  EXPECT_TRUE(quitRequested());
  clearQuitRequest();
  pumpMessages();
  EXPECT_FALSE(quitRequested());
}

// Notches are delta / 120 truncated: 119 gives 0, -121 gives -1, -240 gives -2.
TEST_F(WindowProcTest, WheelNotchesTruncateTowardZero) {
  const struct {
    int delta, notches;
  } cases[] = {{-240, -2}, {60, 0}, {-60, 0}, {119, 0}, {120, 1}, {360, 3}, {-121, -1}};
  for (auto c : cases) {
    windowProc(wheel(c.delta));
    auto ev = popAll();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, EV_WHEEL);
    EXPECT_EQ(ev[0].wheel, c.notches) << c.delta;
    EXPECT_EQ(ev[0].key, 0);
    EXPECT_EQ(ev[0].x, 10.0f);
    EXPECT_EQ(ev[0].y, 20.0f);
  }
}

// Each coordinate is clamped to 0 .. size - 1: x 640 becomes 639, 5000 becomes 639, y -40 becomes
// 0.
TEST_F(WindowProcTest, PositionsAreClampedToTheBackBuffer) {
  const struct {
    int x, y;
    float ex, ey;
  } cases[] = {{-5, 12, 0, 12}, {30, -40, 30, 0}, {640, 360, 639, 359}, {5000, -1, 639, 0}, {639, 359, 639, 359}};
  for (auto c : cases) {
    windowProc(at(MSG_MOUSE_MOVE, c.x, c.y));
    auto ev = popAll();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].x, c.ex) << c.x << "," << c.y;
    EXPECT_EQ(ev[0].y, c.ey) << c.x << "," << c.y;
    float mx, my;
    mousePosition(&mx, &my);  // moves update the stored position
    EXPECT_EQ(mx, c.ex);
    EXPECT_EQ(my, c.ey);
  }
}

TEST_F(WindowProcTest, KeyEventsCarryTheStoredMousePositionAndCharacter) {
  windowProc(at(MSG_MOUSE_MOVE, 100, 50));
  WindowMessage k = keyDown('A');
  k.character = 'a';
  k.flags = INPUT_SHIFT | INPUT_CAPS_LOCK;
  k.x = 999;  // ignored: key events use the stored position
  windowProc(k);
  auto ev = popAll();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].x, 100.0f);
  EXPECT_EQ(ev[1].y, 50.0f);
  EXPECT_EQ(ev[1].character, 'a');
  EXPECT_EQ(ev[1].flags, (uint32_t)(INPUT_SHIFT | INPUT_CAPS_LOCK));
  EXPECT_EQ(ev[1].wheel, 0);
}

// Codes outside 0 .. KEY_CODE_COUNT - 1 still queue events, three codes times down and up giving
// 6, but set no key bit, and querying such a code returns false.
TEST_F(WindowProcTest, OutOfRangeKeyCodesNeverTouchTheKeyTable) {
  for (int code : {256, 1000, -1}) {
    windowProc(keyDown(code));
    windowProc(msg(MSG_KEY_UP, code));
  }
  for (int c = 0; c < KEY_CODE_COUNT; c++) {
    EXPECT_FALSE(keyPressed(c));
    EXPECT_FALSE(keyReleased(c));
  }
  EXPECT_EQ(queuedInputEvents(), 6);
  EXPECT_FALSE(keyPressed(256));
}

// The down event keeps the message's own position (201, 101), while the up event uses the stored
// position, which the clamped move left at 0, 359; the queue holds move, down, move, up.
TEST_F(WindowProcTest, ButtonsCaptureAndReleaseAtTheStoredPosition) {
  windowProc(at(MSG_MOUSE_MOVE, 200, 100));
  WindowMessage down = at(MSG_BUTTON_DOWN, 201, 101, VK_LBUTTON);
  down.flags = INPUT_LBUTTON;
  windowProc(down);
  EXPECT_TRUE(mouseCaptured());
  EXPECT_TRUE(keyPressed(VK_LBUTTON));
  // While captured the mouse may leave the window: positions are clamped.
  windowProc(at(MSG_MOUSE_MOVE, -30, 400));
  windowProc(at(MSG_BUTTON_UP, 600, 20, VK_LBUTTON));
  EXPECT_FALSE(mouseCaptured());
  EXPECT_TRUE(keyReleased(VK_LBUTTON));
  auto ev = popAll();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[1].kind, EV_BUTTON_DOWN);
  EXPECT_EQ(ev[1].key, VK_LBUTTON);
  EXPECT_EQ(ev[1].x, 201.0f);
  EXPECT_EQ(ev[1].flags, (uint32_t)INPUT_LBUTTON);
  EXPECT_EQ(ev[2].x, 0.0f);
  EXPECT_EQ(ev[2].y, 359.0f);
  EXPECT_EQ(ev[3].kind, EV_BUTTON_UP);
  EXPECT_EQ(ev[3].x, 0.0f);  // the stored position, not the message's
  EXPECT_EQ(ev[3].y, 359.0f);
  // The right and middle buttons set their pressed bits the same way as the left one.
  for (int code : {VK_RBUTTON, VK_MBUTTON}) {
    windowProc(at(MSG_BUTTON_DOWN, 1, 1, code));
    EXPECT_TRUE(keyPressed(code));
  }
}

// A pop between pushes does not disturb order, and 1000 queued moves are all kept until discarded.
TEST_F(WindowProcTest, QueueIsFirstInFirstOutAndSurvivesInterleavedPops) {
  InputEvent e;
  EXPECT_FALSE(popInputEvent(&e));
  windowProc(keyDown('1'));
  windowProc(keyDown('2'));
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_EQ(e.key, '1');
  windowProc(keyDown('3'));
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_EQ(e.key, '2');
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_EQ(e.key, '3');
  EXPECT_FALSE(popInputEvent(&e));
  for (int i = 0; i < 1000; i++) windowProc(at(MSG_MOUSE_MOVE, i % 640, 3));
  EXPECT_EQ(queuedInputEvents(), 1000);
  discardInputEvents();
  EXPECT_FALSE(popInputEvent(&e));
}

// Of the three size messages only the first resizes: the second is minimised and the third arrives
// while fullscreen.
TEST_F(WindowProcTest, SizeResizesOnlyWhenWindowedAndNotMinimised) {
  WindowMessage size = msg(MSG_SIZE);
  size.width = 800;
  size.height = 500;
  windowProc(size);
  size.minimised = true;
  windowProc(size);
  setFullscreenState(true);
  size.minimised = false;
  windowProc(size);
  ASSERT_EQ(g_resizes.size(), 1u);
  EXPECT_EQ(g_resizes[0].w, 800);
  EXPECT_EQ(g_resizes[0].h, 500);
  EXPECT_FALSE(g_resizes[0].fullscreen);
}

// The window is active only when activated and not minimised; the erase-background message returns
// 1 and paint returns 0.
TEST_F(WindowProcTest, ActivationFollowsFocusAndMinimising) {
  const struct {
    bool activated, minimised, active;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
  for (auto c : cases) {
    WindowMessage m = msg(MSG_ACTIVATE);
    m.activated = c.activated;
    m.minimised = c.minimised;
    windowProc(m);
    EXPECT_EQ(windowActive(), c.active);
  }
  EXPECT_EQ(windowProc(msg(MSG_ERASE_BACKGROUND)), 1);
  EXPECT_EQ(windowProc(msg(MSG_PAINT)), 0);
}

TEST_F(WindowProcTest, FullscreenToggleResizesWithSavedOrHalfSize) {
  // Entering: 0 x 0 (the desktop decides). Leaving: the saved client size,
  // which without a window is 0 x 0, so half the back buffer.
  toggleFullscreen();
  ASSERT_EQ(g_resizes.size(), 1u);
  EXPECT_EQ(g_resizes[0].w, 0);
  EXPECT_TRUE(g_resizes[0].fullscreen);
  EXPECT_TRUE(isFullscreen());
  g_bbWidth = 1280, g_bbHeight = 720;
  toggleFullscreen();
  ASSERT_EQ(g_resizes.size(), 2u);
  EXPECT_EQ(g_resizes[1].w, 640);
  EXPECT_EQ(g_resizes[1].h, 360);
  EXPECT_FALSE(g_resizes[1].fullscreen);
  EXPECT_FALSE(isFullscreen());
  // A failed reset leaves the state as it was.
  g_resizeSucceeds = false;
  toggleFullscreen();
  EXPECT_FALSE(isFullscreen());
}

// With empty hooks, resizeDisplay still returns true and records the fullscreen state, and
// backBufferSize falls back to the client size, which is 0 x 0 with no window.
TEST_F(WindowProcTest, WithoutHooksResizeRecordsTheStateAndBackBufferIsTheClient) {
  setDisplayHooks(DisplayHooks{});
  EXPECT_TRUE(resizeDisplay(0, 0, true));
  EXPECT_TRUE(isFullscreen());
  int w = -1, h = -1;
  backBufferSize(&w, &h);  // no window: 0 x 0
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // Clamping against an empty back buffer still gives valid coordinates.
  windowProc(at(MSG_MOUSE_MOVE, 50, -3));
  auto ev = popAll();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].x, 0.0f);
  EXPECT_EQ(ev[0].y, 0.0f);
}

// In these cases the cursor is hidden only when the window is active, the pointer is over the
// client area or the display is fullscreen, and the game has hidden it.
TEST(CursorRule, HiddenOnlyWhenActiveOverTheGameAndHiddenByIt) {
  const struct {
    bool active, overClient, fullscreen, hidden, show;
  } cases[] = {
      {true, true, false, true, false},   {true, false, true, true, false},
      {true, false, false, true, true},   // over the border: arrow
      {false, true, false, true, true},   {true, true, false, false, true},
  };
  for (auto c : cases)
    EXPECT_EQ(cursorShouldShow(c.active, c.overClient, c.fullscreen, c.hidden), c.show)
        << c.active << c.overClient << c.fullscreen << c.hidden;
}

// The record is read as seven 32-bit words in this order (kind, key, flags,
// character, wheel, x, y): events made by the window procedure must hold
// their values there, each in its own word.
using InputRecord = WindowProcTest;
// The two events are copied as raw words, which relies on the size check above: the wheel of -240
// shows as -2 in word 4, and words 5 and 6 hold x and y as float bits.
TEST_F(InputRecord, FieldsInTheirOrder) {
  static_assert(sizeof(InputEvent) == 7 * 4);
  WindowMessage k = keyDown('A');
  k.character = 'a';
  k.flags = INPUT_SHIFT;
  windowProc(k);
  windowProc(wheel(-240));
  const auto ev = popAll();
  ASSERT_EQ(ev.size(), 2u);
  int32_t words[2][7];
  memcpy(words, ev.data(), sizeof words);
  EXPECT_EQ(words[0][0], EV_KEY_DOWN);
  EXPECT_EQ(words[0][1], 'A');
  EXPECT_EQ(uint32_t(words[0][2]), uint32_t(INPUT_SHIFT));
  EXPECT_EQ(words[0][3], 'a');
  EXPECT_EQ(words[0][4], 0);
  EXPECT_EQ(words[1][0], EV_WHEEL);
  EXPECT_EQ(words[1][4], -2);
  float xy[2];
  memcpy(xy, &words[1][5], sizeof xy);
  EXPECT_EQ(xy[0], 10.0f);
  EXPECT_EQ(xy[1], 20.0f);
}
