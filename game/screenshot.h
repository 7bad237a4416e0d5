// Screenshots: Print Screen saves the displayed image as a PNG file in
// "shots/" beside the program, named after the local date and time.
#pragma once
#include <cstdint>

constexpr int SCREENSHOT_NAME_SIZE = 260;

struct ShotTime {
  unsigned year, month, day, hour, minute, second;  // month 1..12
};

// "shots/shot%4u_%02u_%02u_%02u_%02u_%02u.png"; without a time (null)
// "shots/shot.png".
void screenshotFileName(char* out, int outSize, const ShotTime* time);

// Capture pixels (B, G, R, A bytes, rows pitch bytes apart) to tightly packed
// R, G, B, A rows with every alpha 255.
void convertCaptureToRgba(const void* capture, int width, int height, int pitch, uint8_t* rgba);

// Encodes the picture as PNG in memory and writes it to the path resolved
// against the program's directory; false when encoding or opening fails.
bool savePng(const char* path, int width, int height, int components, const void* pixels, int rowPitch);

// The whole operation with its log lines; a missing "shots" folder is
// logged and the game carries on.
void takeScreenshot();
