/*
 * Runs a fixed-step loop: each turn pumps input, calls update with the step length, and discards
 * that step's input; then it renders repeatedly until the step clock says another step is due. A
 * frame drawn in one render turn is presented at the start of the next turn, and the present fills
 * the frame-time and GPU rings and the fps count. The input hooks and callbacks are function
 * pointers, so tests can replace them and unset ones are skipped.
 */
#include "app/mainLoop.h"

#include <cstring>

#include "app/input.h"
#include "app/timer.h"

namespace {

struct LoopState {
  int64_t stepClock = 0;
  int64_t statClock = 0;
  int64_t renderStart = 0;
  int64_t updateStart = 0;
  int64_t lastUpdateDuration = 0;
  // Counts due steps taken without a frame between them; a render sets it to -1, so the next due
  // step brings it to 0.
  int catchUp = 0;
  bool framePending = false;
  int framesInWindow = 0;
  bool quit = false;
};

LoopState g_loop;
LoopStats g_stats;
LoopCallbacks g_callbacks;
void (*g_pump)() = pumpMessages;
void (*g_discard)() = discardInputEvents;

void pump() {
  if (g_pump) g_pump();
}
void discard() {
  if (g_discard) g_discard();
}

int32_t micros32(int64_t ticks) { return (int32_t)ticksToMicros(ticks); }

void presentPendingFrame() {
  if (g_callbacks.present) g_callbacks.present();
  g_loop.framePending = false;
  const int64_t t = timerNow();
  // The frame time runs from the start of the render to just after the deferred present.
  g_stats.frameTime[g_stats.framePos] = micros32(t - g_loop.renderStart);
  g_stats.gpuLoad[g_stats.framePos] = g_callbacks.gpuLoad ? g_callbacks.gpuLoad() : -1;
  g_stats.framePos = (g_stats.framePos + 1) % STAT_RING_SIZE;
  g_loop.framesInWindow++;
  // fps is the number of frames presented in a window of at least one timer second.
  if (t - g_loop.statClock >= timerFrequency()) {
    g_stats.fps = g_loop.framesInWindow;
    g_loop.statClock = t;
    g_loop.framesInWindow = 0;
    if (g_callbacks.secondTick) g_callbacks.secondTick();
  }
}

}  // namespace

void setLoopCallbacks(const LoopCallbacks& callbacks) { g_callbacks = callbacks; }

void setLoopInputHooks(void (*pumpFn)(), void (*discardFn)()) {
  g_pump = pumpFn;
  g_discard = discardFn;
}

void requestQuit() { g_loop.quit = true; }
bool quitRequested() { return g_loop.quit; }
void clearQuitRequest() { g_loop.quit = false; }

int64_t updateStart() { return g_loop.updateStart; }
void restartUpdateClock() { g_loop.updateStart = timerNow(); }
void markUpdateEnd() { g_loop.lastUpdateDuration = timerNow() - g_loop.updateStart; }

const LoopStats& loopStats() { return g_stats; }

void runMainLoop() {
  g_loop.stepClock = g_loop.statClock = timerNow();
  g_loop.framesInWindow = 0;
  g_loop.lastUpdateDuration = 0;
  g_loop.catchUp = 0;
  g_loop.framePending = false;
  // The rings and positions start at zero on every run.
  memset(&g_stats, 0, sizeof g_stats);
  // No GPU figure until a frame brings one: the overlay shows the GPU block
  // only when the ring holds a value of 0 or more.
  for (int32_t& load : g_stats.gpuLoad) load = -1;
  // With quit already set, the step's input is still discarded, and no update runs.
  if (g_loop.quit) {
    discard();
    return;
  }

  const int64_t stepLength = stepLengthTicks();
  const float stepSeconds = ticksToSeconds(stepLength);
  for (;;) {
    // Update step.
    g_stats.updateTime[g_stats.updatePos] = micros32(g_loop.lastUpdateDuration);
    g_stats.updatePos = (g_stats.updatePos + 1) % STAT_RING_SIZE;
    pump();
    g_loop.updateStart = timerNow();
    if (g_callbacks.update) g_callbacks.update(stepSeconds);
    discard();
    if (g_loop.quit) break;

    // Render turns until another update step is due.
    bool nextStep = false;
    while (!nextStep) {
      if (g_loop.framePending) presentPendingFrame();
      pump();
      const int64_t t = timerNow();
      int64_t elapsed = t - g_loop.stepClock;
      if (elapsed < 0) {  // a counter running backwards resets the step clock
        g_loop.stepClock = t;
        elapsed = 0;
      }
      if (elapsed >= stepLength) {
        g_loop.catchUp++;
        // If maxCatchUpSteps() returned 2, after a frame the steps at catchUp 0, 1 and 2 run back
        // to back; the next due step makes it 3, so a frame is forced.
        if (g_loop.catchUp <= maxCatchUpSteps()) {
          g_loop.stepClock += stepLength;
          if (!g_loop.quit) {
            nextStep = true;  // another update step, no frame in between
            continue;
          }
        }
      }
      // The render gets the time since the last step boundary, which may exceed a step when the
      // loop is behind.
      const bool drawn = g_callbacks.render ? g_callbacks.render(ticksToSeconds(elapsed)) : false;
      if (drawn) {
        g_loop.framePending = true;
        g_loop.renderStart = t;
      }
      if (g_loop.catchUp > maxCatchUpSteps()) {
        // Too far behind: the forced frame is drawn and the backlog dropped.
        g_loop.catchUp = 0;
        // The step clock jumps to now, so the missed steps are dropped rather than run.
        g_loop.stepClock = timerNow();
        nextStep = true;
      } else {
        g_loop.catchUp = -1;
      }
      if (g_loop.quit) break;
    }
    if (g_loop.quit) break;
  }

  // The last frame is presented without entering the statistics.
  if (g_loop.framePending) {
    if (g_callbacks.present) g_callbacks.present();
    g_loop.framePending = false;
  }
  discard();
}
