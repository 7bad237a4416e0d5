// State shared by the Win32 window units (window, events, surface).
#pragma once
// Our key-code names come first: <windows.h> defines the same names as
// macros of the same values, which is harmless only in this order.
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The window class of every window the program makes.
constexpr const char* WINDOW_CLASS_NAME = "ValdruneWindow";

HWND win32MainWindow();
WindowProc win32WindowProc();
bool win32WindowIsFullscreen();
// The procedure of the window class (events.cpp).
LRESULT CALLBACK win32WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Whether the cursor is hidden over the client area (window.cpp).
bool win32CursorHidden();
// Forgets the messages not yet handed to the procedure (events.cpp).
void win32DropPendingMessages();
