// Hidden test switch: with VALDRUNE_TEST_TRACE set in the environment (any
// value) the game logs what end-to-end tests drive it to do, as lines
// starting "trace: " (keys taken, spells landing, the camera once a second),
// so that a test waits for the game to have done something instead of
// waiting a fixed time. Without it nothing is logged.
#pragma once

bool testTraceOn();
void testTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Once a second: "trace: camera X Y Z dev 0|1".
void testTraceSecond();
// The world's water volume (sum of the cells' depths), for trace lines.
double testTraceWaterVolume();
