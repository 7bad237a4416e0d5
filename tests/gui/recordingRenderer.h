// A GUI renderer that records every drawing call, with a fixed-width font:
// each character is CHAR_W x size pixels wide, each line unit x size high.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "gui/gui.h"

struct RecordedCall {
  enum Kind { FILL, FRAME, TEXT } kind;
  float x0, y0, x1, y1;  // text: the anchor in x0, y0
  uint32_t color;
  std::string text;
  int hAlign = 0, vAlign = 0, size = 0;
};

class RecordingRenderer : public IGuiRenderer {
 public:
  static constexpr int CHAR_W = 6;
  int w = 640, h = 480, u = 8;
  std::vector<RecordedCall> calls;

  int width() override { return w; }
  int height() override { return h; }
  int unit() override { return u; }
  void fillRect(float x0, float y0, float x1, float y1, uint32_t c) override {
    calls.push_back({RecordedCall::FILL, x0, y0, x1, y1, c, {}});
  }
  void frameRect(float x0, float y0, float x1, float y1, uint32_t c) override {
    calls.push_back({RecordedCall::FRAME, x0, y0, x1, y1, c, {}});
  }
  void drawText(const char* text, int length, float x, float y, int ha, int va, uint32_t c, int size) override {
    RecordedCall call{RecordedCall::TEXT, x, y, 0, 0, c, length < 0 ? std::string(text) : std::string(text, length)};
    call.hAlign = ha, call.vAlign = va, call.size = size;
    calls.push_back(call);
  }
  void measureText(const char* text, int length, float* tw, float* th, int size) override {
    const int n = length < 0 ? (int)strlen(text) : length;
    int lines = 1, longest = 0, current = 0;
    for (int i = 0; i < n; i++) {
      if (text[i] == '\n') lines++, current = 0;
      else if (++current > longest) longest = current;
    }
    *tw = (float)(longest * CHAR_W * size);
    *th = (float)(lines * u * size);
  }
};
