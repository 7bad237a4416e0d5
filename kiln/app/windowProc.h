// The main window's procedure: what each window message does to the input
// state, the display and the window.
#pragma once
#include "platform/windowMessage.h"

long windowProc(const WindowMessage& msg);

// The render layer's side of resizing. Without hooks the back buffer is the
// client area and a resize only records the fullscreen state.
struct DisplayHooks {
  // Resets the display to w x h (0 x 0 in fullscreen: the desktop size) in
  // the given mode; sets the current fullscreen state only on success.
  bool (*resize)(int w, int h, bool fullscreen) = nullptr;
  void (*backBufferSize)(int* w, int* h) = nullptr;
};
void setDisplayHooks(const DisplayHooks& hooks);
bool resizeDisplay(int w, int h, bool fullscreen);
void backBufferSize(int* w, int* h);

// Alt+Enter: switches between windowed and desktop fullscreen.
void toggleFullscreen();

// The quit message: posted when the window is destroyed, taken by the pump.
void postQuitMessage();
bool takeQuitMessage();

// The windowed placement saved when entering fullscreen (zero until then).
struct SavedPlacement {
  int clientWidth, clientHeight;
  int x, y, width, height;
};
const SavedPlacement& savedPlacement();
void resetWindowProcState();  // tests
