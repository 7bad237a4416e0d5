// Process-wide identity of the program and the error box of the fatal path.
#pragma once
#include <cstdint>

constexpr const char* WINDOW_TITLE = "Valdrune 0.02 Tech DEMO";
constexpr const char* WINDOW_CLASS_NAME = "ValdruneWindow";
constexpr int ERROR_CAPTION_SIZE = 256;
constexpr uint64_t DEFAULT_WORLD_SEED = 12345;

// The world seed: 12345 until start-up takes it from the counter.
uint64_t worldSeed();
void setWorldSeed(uint64_t seed);

// The program's window title (WINDOW_TITLE until a program sets its own);
// the text must outlive the program's use of it.
const char* appTitle();
void setAppTitle(const char* title);

// "<title> - FATAL ERROR" into a buffer of ERROR_CAPTION_SIZE bytes.
void formatErrorCaption(char* out, int outSize);
// Installs the error box (the platform message box with the caption above)
// as the fatal routine's error box.
void installErrorBox();
