// The platform layer: the only code that includes SDL, POSIX or Win32 headers.
// Everything here is callable without a window: window operations then do
// nothing and queries return neutral values, so the layers above can be
// tested headless.
#pragma once
#include <cstdint>

#include "platform/vkeys.h"
#include "platform/windowMessage.h"

// ---- window -------------------------------------------------------------

// The main window (an SDL_Window*, on Windows its HWND), or nullptr before
// creation and after destruction.
void* platform_sdl_window();

// Brings up the video system. False (with platform_last_error()) when no
// display can be opened.
bool platform_init_video();
// Destroys the window if any and shuts SDL down.
void platform_shutdown_video();
// What runs when the display connection breaks (the server ends, or a
// client such as xkill closes our connection). The display library would end
// the process with code 1 from inside whatever call noticed; instead the
// platform logs "display connection lost", calls the handler (which must not
// touch the window or the GL context: they went with the connection) and
// ends the process normally with code 0. Null: no handler.
void platform_set_display_lost_handler(void (*handler)());
const char* platform_last_error();

struct PlatformRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The usable desktop area (without panels); false when it cannot be queried.
bool platform_work_area(PlatformRect* area);
// The size of the whole desktop (the display mode of fullscreen).
bool platform_desktop_size(int* width, int* height);

struct WindowDesc {
  const char* title = "";
  bool fullscreen = false;  // desktop fullscreen
  bool maximised = false;
  PlatformRect rect;        // client rectangle in desktop coordinates (windowed)
  // Drawn from memory with platform_present_pixels instead of OpenGL.
  bool software = false;
};
// Creates the main window and shows it: OpenGL-capable (GL 4.5 core, double
// buffer, depth 24, stencil 8 requested before creation) unless the
// description asks for a software window. False on failure.
bool platform_create_window(const WindowDesc& desc, WindowProc proc);
// Closes the main window for the program. An OpenGL window is hidden at once
// and no longer the main window; the window system's window is destroyed by
// platform_shutdown_video, after the render device has closed its GL
// context. A software window is destroyed at once.
void platform_destroy_window();

void platform_client_size(int* width, int* height);
// Client rectangle in desktop coordinates.
PlatformRect platform_window_rect();
void platform_set_window_rect(const PlatformRect& rect);
// Desktop fullscreen on or off (covering the display first, see below).
void platform_set_window_fullscreen(bool fullscreen);
// Moves and sizes the window over its whole display. Fullscreen is a request
// to the window manager; without one (Xvfb) the window would keep its size,
// so switching to fullscreen covers the display first.
void platform_cover_display();
bool platform_window_minimised();
void platform_focus_window();

// ---- window surface and icon -------------------------------------------------

// Copies a buffer of 0xAARRGGBB pixels (rows top-down, width x height, pitch
// width x 4 bytes) to the software window's client area at (0, 0) and shows
// it; the part outside the client area is cut off. False when there is no
// software window or the copy failed.
bool platform_present_pixels(const uint32_t* pixels, int width, int height);
// The window's icon from 0xAARRGGBB pixels, rows top-down.
void platform_set_window_icon(const uint32_t* pixels, int width, int height);

// ---- events ---------------------------------------------------------------

// Takes every waiting event without blocking and hands the matching window
// messages to the procedure given at window creation.
void platform_pump_messages();
// Sleeps until an event is waiting or the time has passed (without taking
// the event); true when one is waiting.
bool platform_wait_messages(int timeoutMs);

// ---- mouse and keyboard -----------------------------------------------------

// The cursor position relative to the client area's top-left corner.
void platform_cursor_position(int* x, int* y);
// True when the cursor lies inside the client area and over this window.
bool platform_cursor_over_client();
void platform_set_cursor_position(int x, int y);  // client pixels
void platform_show_cursor(bool show);
void platform_capture_mouse(bool capture);
// The real keyboard and mouse state now (key codes of vkeys.h; 1, 2, 4 are
// the mouse buttons).
bool platform_key_down_now(int code);

// ---- time -------------------------------------------------------------------

int64_t platform_counter();
int64_t platform_counter_frequency();
void platform_sleep_ms(int ms);

// ---- system -----------------------------------------------------------------

// A modal error box; skipped (returns at once) when VALDRUNE_NO_MESSAGEBOX is
// set or no display is available.
void platform_message_box(const char* caption, const char* text);
// True when an error box would be shown.
bool platform_message_box_allowed();
// Starts the program with its path as the only argument, without waiting.
bool platform_spawn(const char* path);
// Opens a web page in the user's browser; failure is ignored.
void platform_open_url(const char* url);

// Shared libraries; nullptr when absent.
void* platform_load_library(const char* name);
void* platform_library_symbol(void* library, const char* name);
void platform_free_library(void* library);
