#include "gameInput.h"

#include <cstdint>

// Stand-in input state until the application frame provides its own.
static uint8_t stepKeys[256];
static bool downNow[256];
static bool active = true;
static bool cursorHidden = false;

bool keyPressedThisStep(int code) { return code >= 0 && code < 256 && (stepKeys[code] & 1); }
bool keyReleasedThisStep(int code) { return code >= 0 && code < 256 && (stepKeys[code] & 2); }
bool keyDownNow(int code) { return code >= 0 && code < 256 && downNow[code]; }
bool inputWindowActive() { return active; }
void inputSetCursorHidden(bool hidden) { cursorHidden = hidden; }

void fakeInputSetStepBits(int code, uint8_t bits) { stepKeys[code] = bits; }
void fakeInputSetDown(int code, bool down) { downNow[code] = down; }
void fakeInputSetActive(bool a) { active = a; }
void fakeInputClear() {
  for (int i = 0; i < 256; i++) stepKeys[i] = 0, downNow[i] = false;
}
bool fakeInputCursorHidden() { return cursorHidden; }
