#include "app/mainWindow.h"

#include "app/appFrame.h"
#include "app/windowProc.h"

PlatformRect centredRect(const PlatformRect& area, int width, int height) {
  const int right = area.x + area.width, bottom = area.y + area.height;
  PlatformRect r;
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
  d.maximised = s.width <= 0;
  return d;
}

bool createMainWindow() {
  PlatformRect area;
  if (!platform_work_area(&area)) {
    area = PlatformRect{};
    platform_desktop_size(&area.width, &area.height);
  }
  AppSettings& s = appSettings();
  if (!platform_create_window(mainWindowDesc(s, area), windowProc)) return false;
  int cw, ch;
  platform_client_size(&cw, &ch);
  if (s.width <= 0) s.width = cw;
  if (s.height <= 0) s.height = ch;
  return true;
}
