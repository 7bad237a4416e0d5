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
// messages), then fills a requested size that was not given from the client
// area. False when the window cannot be created.
bool createMainWindow();
