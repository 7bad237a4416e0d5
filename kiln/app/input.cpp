/*
 * Turns window messages into two views: a FIFO of InputEvent records, and a per-step table of key
 * bits with the ordered list of that step's presses. postInputEvent feeds both and also tracks the
 * mouse position and its summed motion; warpCursor marks the event of a cursor move of ours, so
 * that addMotion does not count it as motion. Readers pop events, query the bits, and take the
 * motion; discardInputEvents then clears the step's key bits and queue, though not the motion
 * total.
 */
#include "app/input.h"

#include <cstring>

#include "app/mainLoop.h"
#include "app/settings.h"
#include "app/windowProc.h"
#include "cont/dynArray.h"
#include "platform/platform.h"

namespace {

struct InputState {
  uint8_t keys[KEY_CODE_COUNT] = {};
  int16_t presses[MAX_STEP_PRESSES] = {};
  int pressCount = 0;
  float mouseX = 0, mouseY = 0;
  // Mouse motion: the last event's position, the summed distances, and the
  // target of a cursor move whose own event has not come back yet (the
  // window system reports the move as one more event, in order behind
  // everything that happened before it).
  float motionFromX = 0, motionFromY = 0;
  float motionX = 0, motionY = 0;
  // Set by warpCursor and cleared by the first mouse-move event landing exactly on warpX, warpY.
  bool warpPending = false;
  float warpX = 0, warpY = 0;
  bool captured = false;
  bool inWindow = false;
  bool active = false;
  bool cursorHidden = false;
};

InputState g_input;
// FIFO: records are appended at the end and popped from head; the storage is
// reused from step to step, so steady play allocates nothing.
dynArray<InputEvent> g_queue;
int g_queueHead = 0;

// Clamps into 0..size-1; a size of 0 still yields 0, because the lower bound is applied last.
float clampCoord(int v, int size) {
  if (v > size - 1) v = size - 1;
  if (v < 0) v = 0;
  return (float)v;
}

}  // namespace

void inputInit() {
  int x, y;
  platform_cursor_position(&x, &y);
  g_input.mouseX = g_input.motionFromX = (float)x;
  g_input.mouseY = g_input.motionFromY = (float)y;
  memset(g_input.keys, 0, sizeof g_input.keys);
  g_input.pressCount = 0;
}

// Moves the system cursor and remembers where to, so that the event of the
// move is not taken for motion of the player's hand.
static void warpCursor(int x, int y) {
  platform_set_cursor_position(x, y);
  g_input.warpPending = true;
  g_input.warpX = (float)x;
  g_input.warpY = (float)y;
}

static void addMotion(float x, float y) {
  // Only the event at the exact warp target is skipped; any other move still adds its distance,
  // and the pending mark stays set.
  if (g_input.warpPending && x == g_input.warpX && y == g_input.warpY) {
    g_input.warpPending = false;
  } else {
    g_input.motionX += x - g_input.motionFromX;
    g_input.motionY += y - g_input.motionFromY;
  }
  g_input.motionFromX = x;
  g_input.motionFromY = y;
}

void resetInputState() {
  g_input = InputState{};
  g_queue.clear();
  g_queueHead = 0;
}

void postInputEvent(int kind, const WindowMessage& msg) {
  InputEvent ev{};
  ev.kind = kind;
  ev.key = msg.key;
  // The repeat bit is dropped from the message flags and set again below only from msg.repeat.
  ev.flags = msg.flags & ~(uint32_t)INPUT_REPEAT;
  float px = 0, py = 0;
  bool pointGiven = true;
  switch (kind) {
    case EV_KEY_DOWN:
      if (msg.repeat) ev.flags |= INPUT_REPEAT;
      // A repeat sets no key bits and adds no press, so holding a key counts as one press.
      if (!msg.repeat && msg.key >= 0 && msg.key < KEY_CODE_COUNT) {
        g_input.keys[msg.key] |= KEY_PRESSED_BIT;
        if (msg.flags & INPUT_CTRL) g_input.keys[msg.key] |= KEY_PRESSED_WITH_CTRL_BIT;
        if (g_input.pressCount < MAX_STEP_PRESSES) g_input.presses[g_input.pressCount++] = (int16_t)msg.key;
      }
      ev.character = msg.character;
      pointGiven = false;
      break;
    case EV_KEY_UP:
      if (msg.key >= 0 && msg.key < KEY_CODE_COUNT) g_input.keys[msg.key] |= KEY_RELEASED_BIT;
      ev.character = msg.character;
      pointGiven = false;
      break;
    case EV_WHEEL:
      ev.key = 0;
      // Integer division truncates: a delta of 250 gives 2 and -250 gives -2.
      ev.wheel = msg.wheelDelta / 120;  // whole notches, toward zero
      break;
    case EV_BUTTON_DOWN:
      if (msg.key >= 0 && msg.key < KEY_CODE_COUNT) g_input.keys[msg.key] |= KEY_PRESSED_BIT;
      platform_capture_mouse(true);
      g_input.captured = true;
      break;
    case EV_BUTTON_UP:
      if (msg.key >= 0 && msg.key < KEY_CODE_COUNT) g_input.keys[msg.key] |= KEY_RELEASED_BIT;
      platform_capture_mouse(false);
      // The cursor returns to where the game last saw it (mouse look may
      // have moved the system cursor meanwhile).
      warpCursor((int)g_input.mouseX, (int)g_input.mouseY);
      // The release reports the truncated position the cursor was warped to, not the message's own
      // point.
      px = (float)(int)g_input.mouseX;
      py = (float)(int)g_input.mouseY;
      g_input.captured = false;
      break;
    default:
      ev.key = 0;
      break;
  }
  if (!pointGiven) {
    ev.x = g_input.mouseX;
    ev.y = g_input.mouseY;
  } else {
    int bw, bh;
    backBufferSize(&bw, &bh);
    // Only a button release takes its point from the stored position; the other kinds with a point
    // use the message's coordinates, clamped to the back buffer.
    const bool fromMessage = kind != EV_BUTTON_UP;
    ev.x = clampCoord(fromMessage ? msg.x : (int)px, bw);
    ev.y = clampCoord(fromMessage ? msg.y : (int)py, bh);
  }
  g_queue.push(ev);
  // The position and motion are updated after the push, so the event holds the new point and
  // addMotion measures from the previous one.
  if (kind == EV_MOUSE_MOVE) {
    g_input.mouseX = ev.x;
    g_input.mouseY = ev.y;
    addMotion(ev.x, ev.y);
  }
}

bool popInputEvent(InputEvent* out) {
  if (g_queueHead >= g_queue.count()) return false;
  *out = g_queue[g_queueHead++];
  // Once the queue is drained, it is emptied and head returns to 0, so the storage is reused
  // instead of growing.
  if (g_queueHead == g_queue.count()) {
    g_queue.clear();
    g_queueHead = 0;
  }
  return true;
}

void discardInputEvents() {
  memset(g_input.keys, 0, sizeof g_input.keys);
  g_input.pressCount = 0;
  g_queue.clear();
  g_queueHead = 0;
}

int queuedInputEvents() { return g_queue.count() - g_queueHead; }

bool keyDownNow(int code) { return platform_key_down_now(code); }
bool keyPressed(int code) {
  return code >= 0 && code < KEY_CODE_COUNT && (g_input.keys[code] & KEY_PRESSED_BIT) != 0;
}
bool keyReleased(int code) {
  return code >= 0 && code < KEY_CODE_COUNT && (g_input.keys[code] & KEY_RELEASED_BIT) != 0;
}
bool keyPressedWithCtrl(int code) {
  return code >= 0 && code < KEY_CODE_COUNT && (g_input.keys[code] & KEY_PRESSED_WITH_CTRL_BIT) != 0;
}
int stepPressCount() { return g_input.pressCount; }
int stepPressAt(int index) { return index >= 0 && index < g_input.pressCount ? g_input.presses[index] : 0; }

void takeMouseMotion(float* dx, float* dy) {
  *dx = g_input.motionX;
  *dy = g_input.motionY;
  g_input.motionX = g_input.motionY = 0;
}

void mousePosition(float* x, float* y) {
  *x = g_input.mouseX;
  *y = g_input.mouseY;
}
void setMousePosition(float x, float y) { warpCursor((int)x, (int)y); }
bool mouseInWindow() { return g_input.inWindow; }
bool windowActive() { return g_input.active; }
bool mouseCaptured() { return g_input.captured; }
bool cursorHidden() { return g_input.cursorHidden; }
void setCursorHidden(bool hidden) { g_input.cursorHidden = hidden; }
void setWindowActive(bool active) { g_input.active = active; }

bool cursorShouldShow(bool active, bool overClient, bool fullscreen, bool hidden) {
  return !(active && (overClient || fullscreen) && hidden);
}

void updateMouseInWindow() {
  const bool over = platform_cursor_over_client();
  // Capture or fullscreen count as in the window even when the cursor is outside the client area.
  g_input.inWindow = g_input.captured || isFullscreen() || over;
  platform_show_cursor(cursorShouldShow(g_input.active, over, isFullscreen(), g_input.cursorHidden));
}

void pumpMessages() {
  platform_pump_messages();
  // A quit message ends the main loop through requestQuit; the mouse state is refreshed after
  // every pump.
  if (takeQuitMessage()) requestQuit();
  updateMouseInWindow();
}
