// Placement and creation of the main window from the start-up settings.
#pragma once
#include "app/settings.h"
#include "platform/platform.h"

// A rectangle of width x height centred in the area (integer halves toward zero).
PlatformRect centredRect(const PlatformRect& area, int width, int height);
// What to create for the settings: desktop fullscreen, or a window of the
// requested client size centred in the work area; without a requested width
// a maximised window covering the work area.
WindowDesc mainWindowDesc(const AppSettings& settings, const PlatformRect& workArea);

// Creates the window (the window procedure of windowProc.h receives its
// messages) with its icon, then fills a requested size that was not given
// from the client area. False when the window cannot be created.
bool createMainWindow();

// The window icon of both programs, made at build time beside them.
constexpr const char* WINDOW_ICON_FILE = "icon.tga";
// Gives the window the icon from the file; without the file the window
// keeps the system's icon (a log line says so).
void setWindowIconFromFile(const char* fileName);
