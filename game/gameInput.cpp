/*
 * Holds the simulation's key-down test as a function pointer that can be reassigned.
 */
#include "gameInput.h"

// Starts at keyDownNow, and every call made through it follows any later reassignment.
bool (*gameKeyDownNow)(int code) = keyDownNow;
