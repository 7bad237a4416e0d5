// The statistics overlay drawn with the help text: two bar graphs of the
// last 200 frame and update-step times (frame times on the right, update
// times on the left, both along the bottom edge) and a panel at the top right
// with frames per second, frame and update times (maximum, average,
// minimum), the free texture memory and, where the machine reports it, the
// GPU load.
#pragma once
#include <cstdint>

#include "app/mainLoop.h"

constexpr uint32_t OVERLAY_BACKGROUND = 0x40000000;   // graph and panel backdrop
constexpr uint32_t OVERLAY_BAND_COLOR = 0x20008000;   // the reference level
constexpr uint32_t OVERLAY_TEXT_COLOR = 0xFFFFFFFF;
constexpr int OVERLAY_SCALE_LINES = 40;  // text scale = height / (glyph unit x 40)
constexpr int OVERLAY_MIN_BAR_WIDTH = 2;
constexpr int OVERLAY_WIDTH_PER_BAR_PIXEL = 400;  // bar width = width / 400
constexpr int OVERLAY_MIN_UPDATE_SCALE = 1000;    // microseconds

// What the overlay shows, gathered by drawStatsOverlay from the main loop,
// the timer, the render layer and the back buffer; tests fill it by hand.
struct OverlayInput {
  const LoopStats* stats;
  int stepMicros;          // length of one update step
  uint32_t textureMemory;  // free bytes
  int width, height;       // back buffer
};

// Maximum, minimum and average of one ring: an entry raises the maximum if
// it is greater, else lowers the minimum if it is smaller (both start from
// entry 0); the average is rounded, (sum + 100) / 200.
struct RingSummary {
  int32_t max, min, avg;
};
RingSummary summariseRing(const int32_t* ring);

// Bar width of the graphs for a back buffer of this width: width / 400, at
// least 2 pixels.
int overlayBarWidth(int width);
// The value the update graph's half height stands for: the step length, or
// the average update time when smaller, but at least 1000 microseconds.
int updateGraphScale(int stepMicros, int averageUpdate);

// Between begin and end text: the overlay for the current frame.
void drawStatsOverlay();
void drawStatsOverlayOf(const OverlayInput& in);

// Where the overlay's rectangles and texts go: the font's drawRect and
// drawText unless replaced (tests record the calls).
struct OverlayDraw {
  void (*rect)(int x0, int y0, int x1, int y1, uint32_t argb);
  void (*text)(const char* text, int length, int x, int y, int hAlign, int vAlign, uint32_t argb);
};
void setOverlayDraw(const OverlayDraw* draw);  // null: the font
