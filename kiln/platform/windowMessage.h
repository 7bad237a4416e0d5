// The messages the platform's event pump hands to the window procedure, one
// per thing that happened to the main window. Plain data, so the procedure
// can be driven by tests without a window.
#pragma once
#include <cstdint>

enum WindowMessageType : int {
  MSG_NONE = 0,
  MSG_CREATE,
  MSG_DESTROY,       // the window is gone
  MSG_CLOSE,         // the user or the system asks the window to close
  MSG_SIZE,          // width, height = new client size; minimised
  MSG_ACTIVATE,      // activated; minimised
  MSG_PAINT,
  MSG_ERASE_BACKGROUND,
  MSG_KEY_DOWN,      // key, scanCode, repeat, character
  MSG_KEY_UP,
  MSG_SYS_KEY_DOWN,  // a key pressed while Alt is held (or Alt itself, or F10)
  MSG_SYS_KEY_UP,
  MSG_MOUSE_MOVE,    // x, y in client pixels (may lie outside while captured)
  MSG_BUTTON_DOWN,   // key = button code 1, 2 or 4; x, y
  MSG_BUTTON_UP,
  MSG_MOUSE_WHEEL,   // wheelDelta in 1/120 notches; x, y in client pixels
};

struct WindowMessage {
  int type = MSG_NONE;
  int key = 0;             // virtual-key code, or the button code
  int scanCode = 0;
  bool repeat = false;     // key down while the key was already down
  uint32_t flags = 0;      // InputFlag modifier and button bits at the time of the message
  int character = 0;       // for key messages: the character the key produces, 0 if none
  int x = 0, y = 0;        // client pixels
  int wheelDelta = 0;      // 120 per notch, positive away from the user
  int width = 0, height = 0;
  bool minimised = false;
  bool activated = false;
};

// Returns the message's result (0 in most cases, as a window procedure does).
using WindowProc = long (*)(const WindowMessage& msg);
