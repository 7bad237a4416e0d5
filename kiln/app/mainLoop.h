// The main loop: fixed update steps with a catch-up limit, one render per
// turn with the time since the last step, the present of the previous frame
// at the start of the next turn, and the statistics rings.
#pragma once
#include <cstdint>

// What the loop calls. Unset entries do nothing (render returns false,
// gpuLoad returns -1).
struct LoopCallbacks {
  void (*update)(float stepSeconds) = nullptr;
  bool (*render)(float secondsSinceStep) = nullptr;  // true: a frame was drawn
  void (*present)() = nullptr;
  int (*gpuLoad)() = nullptr;      // percent, or -1 when unknown
  void (*secondTick)() = nullptr;  // once a second, after a present
};
void setLoopCallbacks(const LoopCallbacks& callbacks);

// The message pump and the discard of a step's input. Default: the input
// module's (pumpMessages, discardInputEvents); tests replace them.
void setLoopInputHooks(void (*pump)(), void (*discard)());

// Runs until quit is requested.
void runMainLoop();
void requestQuit();
bool quitRequested();
void clearQuitRequest();

// Update timing: the loop takes updateStart before every update step; the
// update stores its own duration at its end (markUpdateEnd) and restarts the
// start after a long world operation that should not count.
int64_t updateStart();
void restartUpdateClock();
void markUpdateEnd();

// Statistics for the overlay: three rings of 200 entries and their write
// positions (the frame-time and GPU-load rings share one), fps of the last
// completed second, step length in microseconds (timer.h).
constexpr int STAT_RING_SIZE = 200;
struct LoopStats {
  int32_t updateTime[STAT_RING_SIZE];  // microseconds of one update step
  int32_t frameTime[STAT_RING_SIZE];   // microseconds from render start to after present
  int32_t gpuLoad[STAT_RING_SIZE];     // percent or -1
  int updatePos;
  int framePos;
  int fps;
};
const LoopStats& loopStats();
