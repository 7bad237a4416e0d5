// High-resolution counter: the performance counter and its frequency.
#include <windows.h>

#include <timeapi.h>

#include "platform/platform.h"

int64_t platform_counter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

int64_t platform_counter_frequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

void platform_sleep_ms(int ms) {
  if (ms <= 0) return;
  // The default timer tick is 15.6 ms: a loop that sleeps a few ms between
  // steps would oversleep by a whole tick. One request for 1 ms ticks per
  // process, kept until it ends.
  static const bool fineTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)fineTimer;
  Sleep(DWORD(ms));
}
