// Stands in for the Win32 window backend (window.cpp and its neighbours in
// win32/) until it exists: a platform without a window, as platform.h
// describes it for headless use. Window operations do nothing, queries give
// neutral values, and no window can be created, so the window-less programs
// and tests of the Windows build link and run.
#include "platform/platform.h"

void* platform_sdl_window() { return nullptr; }
bool platform_init_video() { return false; }
void platform_shutdown_video() {}
void platform_set_display_lost_handler(void (*)()) {}
const char* platform_last_error() { return "this build has no window backend"; }
bool platform_work_area(PlatformRect*) { return false; }
bool platform_desktop_size(int*, int*) { return false; }
bool platform_create_window(const WindowDesc&, WindowProc) { return false; }
void platform_destroy_window() {}
void platform_client_size(int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
}
PlatformRect platform_window_rect() { return PlatformRect{}; }
void platform_set_window_rect(const PlatformRect&) {}
void platform_set_window_fullscreen(bool) {}
void platform_cover_display() {}
bool platform_window_minimised() { return false; }
void platform_focus_window() {}
bool platform_present_pixels(const uint32_t*, int, int) { return false; }
void platform_set_window_icon(const uint32_t*, int, int) {}
void platform_pump_messages() {}
bool platform_wait_messages(int timeoutMs) {
  platform_sleep_ms(timeoutMs);
  return false;
}
void platform_cursor_position(int* x, int* y) {
  if (x) *x = 0;
  if (y) *y = 0;
}
bool platform_cursor_over_client() { return false; }
void platform_set_cursor_position(int, int) {}
void platform_show_cursor(bool) {}
void platform_capture_mouse(bool) {}
bool platform_key_down_now(int) { return false; }
