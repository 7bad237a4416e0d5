/*
 * Works out where the main window goes and creates it. mainWindowDesc turns the settings and the
 * work area into a description: fullscreen, or a centred rectangle that is maximised when no width
 * was given. createMainWindow then writes the real client size back into settings that had none
 * and loads the window icon from a TGA file.
 */
#include "app/mainWindow.h"

#include <cstring>

#include "app/appFrame.h"
#include "app/windowProc.h"
#include "cont/dynArray.h"
#include "misc/log.h"
#include "misc/tga.h"

PlatformRect centredRect(const PlatformRect& area, int width, int height) {
  const int right = area.x + area.width, bottom = area.y + area.height;
  PlatformRect r;
  // This reduces to area.x + (area.width - width) / 2; for x 0, area width 1920 and width 1280 it
  // gives 320, and a window wider than the area gets a negative offset.
  r.x = area.x + (right - width - area.x) / 2;
  r.y = area.y + (bottom - height - area.y) / 2;
  r.width = width;
  r.height = height;
  return r;
}

WindowDesc mainWindowDesc(const AppSettings& s, const PlatformRect& workArea) {
  WindowDesc d;
  d.title = WINDOW_TITLE;
  if (s.fullscreenRequested) {
    d.fullscreen = true;
    return d;
  }
  // A size that was not given takes the work area's (the system's default
  // size for a window that is shown maximised).
  const int w = s.width > 0 ? s.width : workArea.width;
  const int h = s.height > 0 ? s.height : workArea.height;
  d.rect = centredRect(workArea, w, h);
  // Only a missing width decides maximised; a missing height alone takes the work area's height
  // but is not maximised.
  d.maximised = s.width <= 0;
  return d;
}

bool createMainWindow() {
  PlatformRect area;
  // Without a work area, the whole desktop at origin 0,0 is used instead.
  if (!platform_work_area(&area)) {
    area = PlatformRect{};
    platform_desktop_size(&area.width, &area.height);
  }
  AppSettings& s = appSettings();
  if (!platform_create_window(mainWindowDesc(s, area), windowProc)) return false;
  setWindowIconFromFile(WINDOW_ICON_FILE);
  int cw, ch;
  platform_client_size(&cw, &ch);
  // A size that was not set is filled from the client size, so later code sees positive settings.
  if (s.width <= 0) s.width = cw;
  if (s.height <= 0) s.height = ch;
  return true;
}

void setWindowIconFromFile(const char* fileName) {
  int w = 0, h = 0;
  dynArray<uint32_t> pixels;
  if (!loadTgaFile(fileName, w, h, pixels)) {
    logLine("can't load %s: no window icon", fileName);
    return;
  }
  // TGA rows run bottom-up; the window system wants them top-down.
  dynArray<uint32_t> topDown;
  topDown.resize(w * h);
  // Row y of the output copies source row h-1-y; for h 32, row 0 takes row 31, at 4 bytes per
  // pixel.
  for (int y = 0; y < h; y++) memcpy(&topDown[y * w], &pixels[(h - 1 - y) * w], (size_t)w * 4);
  platform_set_window_icon(topDown.begin(), w, h);
}
