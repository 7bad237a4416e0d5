// Input events and per-step key bits.
//
// The window procedure turns window messages into a queue of event records
// (read by the GUI) and a 256-entry table of per-step key transitions (read by
// the game's key handling). Both live until the end of the next update step,
// when the main loop discards them.
#pragma once
#include <cstdint>

#include "platform/vkeys.h"

enum InputEventKind : int32_t {
  EV_KEY_DOWN = 1,
  EV_KEY_UP = 2,
  EV_BUTTON_DOWN = 3,
  EV_BUTTON_UP = 4,
  EV_MOUSE_MOVE = 5,
  EV_WHEEL = 6,
};

struct InputEvent {
  int32_t kind;       // InputEventKind
  int32_t key;        // key code (kinds 1, 2), button code 1, 2, 4 (kinds 3, 4), else 0
  uint32_t flags;     // InputFlag bits (vkeys.h)
  int32_t character;  // kinds 1, 2: the character the key produces, else 0
  int32_t wheel;      // kind 6: wheel movement in notches, else 0
  float x, y;         // client pixels, origin top-left, y down
};

// Per-step key table bits.
constexpr uint8_t KEY_PRESSED_BIT = 1;
constexpr uint8_t KEY_RELEASED_BIT = 2;
// Pressed during this step while Ctrl was down at the press's own event, so
// a chord released again before the step still counts as a chord.
constexpr uint8_t KEY_PRESSED_WITH_CTRL_BIT = 4;

// The key-downs (not repeats) of one step in the order they arrived; more
// than this many in one step keep only the first ones.
constexpr int MAX_STEP_PRESSES = 64;

// Remembers nothing of the window (the platform layer holds it): sets the
// mouse position to the cursor's client position and clears the key table.
void inputInit();

// Takes every waiting window message (through the window procedure); the
// quit message requests the end of the main loop. Then recomputes "mouse in
// window" and the cursor's visibility.
void pumpMessages();

// Copies the oldest event out and removes it; false when the queue is empty.
bool popInputEvent(InputEvent* out);
// Clears the key table and drops every queued event.
void discardInputEvents();
int queuedInputEvents();

bool keyDownNow(int code);       // the real keyboard and mouse now
bool keyPressed(int code);       // pressed during this step
bool keyReleased(int code);      // released during this step
bool keyPressedWithCtrl(int code);  // pressed during this step as a Ctrl chord
int stepPressCount();
int stepPressAt(int index);      // key code of the step's index-th press

// Mouse motion in pixels summed over every mouse-move event since the last
// take, whatever the frame rate: each event adds its distance from the one
// before, except the event that a cursor move of ours (setMousePosition)
// produces, which only sets the new starting point. The take clears it.
void takeMouseMotion(float* dx, float* dy);

void mousePosition(float* x, float* y);
// Moves the system cursor (client pixels, truncated); the stored mouse
// position changes only with the next mouse-move event.
void setMousePosition(float x, float y);
bool mouseInWindow();
bool windowActive();
bool mouseCaptured();
bool cursorHidden();
void setCursorHidden(bool hidden);

// Used by the window procedure.
struct WindowMessage;
void postInputEvent(int kind, const WindowMessage& msg);
void setWindowActive(bool active);
// Recomputes "mouse in window" from the capture, fullscreen and cursor states.
void updateMouseInWindow();
// The cursor rule: hidden only while active, over the client area (or
// fullscreen) and hidden by the game.
bool cursorShouldShow(bool active, bool overClient, bool fullscreen, bool hidden);
// Resets every input state (tests).
void resetInputState();
