/*
 * Trace lines for tests, written to the log only while the trace environment variable is set.
 * There are helpers for the camera position and the water volume.
 */
#include "testTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "camera.h"
#include "gameState.h"
#include "hmMap.h"
#include "misc/log.h"

namespace {
constexpr const char* TEST_TRACE_ENV = "VALDRUNE_TEST_TRACE";
constexpr int TRACE_TEXT_SIZE = 256;
}  // namespace

bool testTraceOn() {
  // Read once on the first call and cached, so setting the variable later has no effect.
  static const bool on = getenv(TEST_TRACE_ENV) != nullptr;
  return on;
}

void testTrace(const char* fmt, ...) {
  if (!testTraceOn()) return;
  char text[TRACE_TEXT_SIZE];
  va_list args;
  va_start(args, fmt);
  // Messages longer than 255 characters are cut off.
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  logLine("trace: %s", text);
}

void testTraceSecond() {
  // Row 3 of the step camera matrix holds its position.
  const Vec4 p = camera.stepCamera.row[3];
  testTrace("camera %.3f %.3f %.3f dev %d", p.x, p.y, p.z, gameMode.devMode ? 1 : 0);
}

double testTraceWaterVolume() {
  double sum = 0.0;
  // Plain sum of every cell's depth, not scaled by cell area.
  for (const WaterCell& w : hm_water) sum += w.depth;
  return sum;
}
