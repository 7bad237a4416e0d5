// What the simulation reads of the input, in one place: the per-step key
// bits, the key-down-now state and the window's active and cursor states.
// Key codes are the virtual-key codes of platform/vkeys.h; the mouse buttons
// are 1 (left), 2 (right) and 4 (middle).
#pragma once
#include "platform/vkeys.h"

bool keyPressedThisStep(int code);
bool keyReleasedThisStep(int code);
bool keyDownNow(int code);
bool inputWindowActive();
void inputSetCursorHidden(bool hidden);

// Stand-in state for tests until the application frame's input exists.
#include <cstdint>
void fakeInputSetStepBits(int code, uint8_t bits);
void fakeInputSetDown(int code, bool down);
void fakeInputSetActive(bool active);
void fakeInputClear();
bool fakeInputCursorHidden();
