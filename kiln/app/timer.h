// The high-resolution timer and the fixed-step pacing.
//
// Ticks come from the platform counter, or from a source installed by tests
// (a fake clock), so that everything timed can be tested deterministically.
#pragma once
#include <cstdint>

// Queries the counter frequency and computes its inverse.
void timerInit();
// Replaces the counter (frequency in ticks per second, and the clock); null
// restores the platform counter. Also re-initialises the timer.
void setTimerSource(int64_t frequency, int64_t (*now)());

int64_t timerNow();
int64_t timerFrequency();
float ticksToSeconds(int64_t ticks);
int64_t ticksToMs(int64_t ticks);
int64_t ticksToMicros(int64_t ticks);
int64_t msToTicks(int64_t ms);

// Steps per second (0 or less counts as 1) and the largest number of
// catch-up steps in a row (negative counts as 0).
void setPacing(int stepsPerSecond, int maxCatchUp);
int64_t stepLengthTicks();   // frequency / steps per second, at least 1
int stepLengthMicros();      // for the statistics overlay
int maxCatchUpSteps();
