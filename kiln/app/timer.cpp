/*
 * Keeps the counter source and the fixed-step pacing in two file-local structs. timerInit takes
 * the frequency from the installed fake source or from the platform, then recomputes the step
 * length from it, so the pacing always matches the active clock; setTimerSource re-runs it after
 * swapping the source. Every conversion uses the stored frequency and is only meaningful after
 * timerInit.
 */
#include "app/timer.h"

#include "platform/platform.h"

namespace {

struct Timer {
  // Starts at 1 so that conversions made before timerInit still divide by a nonzero value.
  int64_t frequency = 1;
  double inverseFrequency = 1.0;
  int64_t (*now)() = nullptr;  // null: the platform counter
  int64_t fakeFrequency = 0;
};
Timer g_timer;

struct Pacing {
  int64_t stepLength = 1;
  int maxCatchUp = 0;
  int stepsPerSecond = 1;
};
Pacing g_pacing;

}  // namespace

void timerInit() {
  g_timer.frequency = g_timer.now ? g_timer.fakeFrequency : platform_counter_frequency();
  // A frequency of zero or less from either source becomes 1, keeping every division defined.
  if (g_timer.frequency < 1) g_timer.frequency = 1;
  g_timer.inverseFrequency = 1.0 / (double)g_timer.frequency;
  // The step length depends on the frequency.
  setPacing(g_pacing.stepsPerSecond, g_pacing.maxCatchUp);
}

void setTimerSource(int64_t frequency, int64_t (*now)()) {
  g_timer.now = now;
  g_timer.fakeFrequency = frequency;
  timerInit();
}

int64_t timerNow() { return g_timer.now ? g_timer.now() : platform_counter(); }
int64_t timerFrequency() { return g_timer.frequency; }
float ticksToSeconds(int64_t ticks) { return (float)((double)ticks * g_timer.inverseFrequency); }

// ticks * unit / frequency, truncated toward zero, without overflowing for
// long durations (a nanosecond counter times 10^6 overflows after 2.5 hours).
static int64_t scaleTicks(int64_t ticks, int64_t unit, int64_t frequency) {
  // Whole seconds and the remainder are scaled separately; 3500 ticks at 1000 per second to
  // microseconds gives 3*1000000 + 500*1000000/1000 = 3500000.
  return ticks / frequency * unit + ticks % frequency * unit / frequency;
}

int64_t ticksToMs(int64_t ticks) { return scaleTicks(ticks, 1000, g_timer.frequency); }
int64_t ticksToMicros(int64_t ticks) { return scaleTicks(ticks, 1000000, g_timer.frequency); }
// The same split with the roles swapped: 250 ms at 10,000,000 ticks per second gives 2,500,000
// ticks.
int64_t msToTicks(int64_t ms) { return scaleTicks(ms, g_timer.frequency, 1000); }

void setPacing(int stepsPerSecond, int maxCatchUp) {
  if (stepsPerSecond <= 0) stepsPerSecond = 1;
  if (maxCatchUp < 0) maxCatchUp = 0;
  g_pacing.stepsPerSecond = stepsPerSecond;
  g_pacing.maxCatchUp = maxCatchUp;
  // Truncated; 10,000,000 ticks per second at 60 steps gives 166,666 ticks per step.
  g_pacing.stepLength = g_timer.frequency / stepsPerSecond;
  if (g_pacing.stepLength < 1) g_pacing.stepLength = 1;
}

int64_t stepLengthTicks() { return g_pacing.stepLength; }
int stepLengthMicros() { return (int)ticksToMicros(g_pacing.stepLength); }
int maxCatchUpSteps() { return g_pacing.maxCatchUp; }
