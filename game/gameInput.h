// What the simulation reads of the input. The per-step key bits, the active
// flag and the cursor state come from the application frame (app/input.h);
// the key-down-now test goes through gameKeyDownNow, which reads the real
// keyboard and mouse unless a test installs a stand-in.
#pragma once
#include "app/input.h"

extern bool (*gameKeyDownNow)(int code);
