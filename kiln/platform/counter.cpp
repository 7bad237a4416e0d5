// High-resolution counter: the monotonic clock in nanoseconds.
#include <time.h>

#include "platform/platform.h"

namespace {
constexpr int64_t NANOS_PER_SECOND = 1000000000;
}

int64_t platform_counter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * NANOS_PER_SECOND + ts.tv_nsec;
}

int64_t platform_counter_frequency() { return NANOS_PER_SECOND; }

void platform_sleep_ms(int ms) {
  if (ms <= 0) return;
  // For example, 1500 ms gives 1 second and 500000000 nanoseconds.
  timespec ts{ms / 1000, (long)(ms % 1000) * 1000000};
  // nanosleep writes the remaining time back into ts, so an interrupted sleep continues for the
  // rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}
