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
  float mouseX = 0, mouseY = 0;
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

float clampCoord(int v, int size) {
  if (v > size - 1) v = size - 1;
  if (v < 0) v = 0;
  return (float)v;
}

}  // namespace

void inputInit() {
  int x, y;
  platform_cursor_position(&x, &y);
  g_input.mouseX = (float)x;
  g_input.mouseY = (float)y;
  memset(g_input.keys, 0, sizeof g_input.keys);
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
  ev.flags = msg.flags & ~(uint32_t)INPUT_REPEAT;
  float px = 0, py = 0;
  bool pointGiven = true;
  switch (kind) {
    case EV_KEY_DOWN:
      if (msg.repeat) ev.flags |= INPUT_REPEAT;
      if (!msg.repeat && msg.key >= 0 && msg.key < KEY_CODE_COUNT) g_input.keys[msg.key] |= KEY_PRESSED_BIT;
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
      platform_set_cursor_position((int)g_input.mouseX, (int)g_input.mouseY);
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
    const bool fromMessage = kind != EV_BUTTON_UP;
    ev.x = clampCoord(fromMessage ? msg.x : (int)px, bw);
    ev.y = clampCoord(fromMessage ? msg.y : (int)py, bh);
  }
  g_queue.push(ev);
  if (kind == EV_MOUSE_MOVE) {
    g_input.mouseX = ev.x;
    g_input.mouseY = ev.y;
  }
}

bool popInputEvent(InputEvent* out) {
  if (g_queueHead >= g_queue.count()) return false;
  *out = g_queue[g_queueHead++];
  if (g_queueHead == g_queue.count()) {
    g_queue.clear();
    g_queueHead = 0;
  }
  return true;
}

void discardInputEvents() {
  memset(g_input.keys, 0, sizeof g_input.keys);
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

void mousePosition(float* x, float* y) {
  *x = g_input.mouseX;
  *y = g_input.mouseY;
}
void setMousePosition(float x, float y) { platform_set_cursor_position((int)x, (int)y); }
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
  g_input.inWindow = g_input.captured || isFullscreen() || over;
  platform_show_cursor(cursorShouldShow(g_input.active, over, isFullscreen(), g_input.cursorHidden));
}

void pumpMessages() {
  platform_pump_messages();
  if (takeQuitMessage()) requestQuit();
  updateMouseInWindow();
}
