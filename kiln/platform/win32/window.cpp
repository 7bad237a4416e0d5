// The main window on Win32: video start-up (the window class), creation and
// placement, cursor and capture.
#include <cstdio>

#include "platform/win32/windowInternal.h"

namespace {

constexpr DWORD WINDOWED_STYLE = WS_OVERLAPPEDWINDOW;
constexpr DWORD WINDOWED_EX_STYLE = WS_EX_APPWINDOW;
// WS_VISIBLE is part of the style, so replacing the style in platform_set_window_fullscreen keeps
// the window shown.
constexpr DWORD FULLSCREEN_STYLE = WS_POPUP | WS_VISIBLE;

// Makes platform_init_video repeatable without registering twice; platform_shutdown_video clears
// it after unregistering.
bool g_classRegistered = false;
// Null whenever no window is open, so every query below falls back to neutral values.
HWND g_window = nullptr;
// A GL window the program has closed: only hidden until the video shutdown,
// so that the render layer's context is deleted before its window.
HWND g_closedWindow = nullptr;
// Decides in platform_destroy_window whether the window is destroyed at once (software) or kept
// hidden (GL).
bool g_software = false;
// Mirrors the current mode, so platform_set_window_fullscreen can return early when nothing
// changes.
bool g_fullscreen = false;
WindowProc g_proc = nullptr;
bool g_cursorHidden = false;
// Returned by platform_last_error; each failure overwrites it, and it stays empty until the first
// one.
char g_lastError[256] = "";

// Must run right after the failing call, while GetLastError still holds that call's code; snprintf
// cuts the text to 255 characters.
void rememberError(const char* what) {
  snprintf(g_lastError, sizeof g_lastError, "%s failed (error %lu)", what, (unsigned long)GetLastError());
}

// The outer window rectangle whose client area is the given one.
RECT outerRect(const PlatformRect& client, DWORD style, DWORD exStyle) {
  // Client {100, 100, 800, 600} starts as the rectangle (100, 100)-(900, 700); AdjustWindowRectEx
  // then grows it by the frame and caption of the given styles.
  RECT r{client.x, client.y, client.x + client.width, client.y + client.height};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  return r;
}

// Full area of the monitor holding most of the window, or the primary one when there is none; the
// taskbar is included.
bool monitorRect(RECT* out) {
  HMONITOR monitor = MonitorFromWindow(g_window, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoA(monitor, &info)) return false;
  *out = info.rcMonitor;
  return true;
}

}  // namespace

HWND win32MainWindow() { return g_window; }
WindowProc win32WindowProc() { return g_proc; }
bool win32WindowIsFullscreen() { return g_fullscreen; }
bool win32CursorHidden() { return g_cursorHidden; }

void* platform_sdl_window() { return g_window; }

const char* platform_last_error() { return g_lastError; }

// Registers the window class: redraw on horizontal and vertical size changes
// (no double-click messages), the arrow cursor, no background brush (the
// program paints everything), no menu.
bool platform_init_video() {
  if (g_classRegistered) return true;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = win32WindowProcedure;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = LoadIconA(wc.hInstance, "Icon");
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = WINDOW_CLASS_NAME;
  if (!RegisterClassExA(&wc)) {
    rememberError("RegisterClassEx");
    return false;
  }
  g_classRegistered = true;
  return true;
}

// The display connection of X11 has no counterpart here.
void platform_set_display_lost_handler(void (*)()) {}

// Order matters: windows first, then the queued messages meant for them, and the class last, since
// a class cannot be unregistered while windows of it exist.
void platform_shutdown_video() {
  platform_destroy_window();
  if (g_closedWindow) DestroyWindow(g_closedWindow);
  g_closedWindow = nullptr;
  win32DropPendingMessages();
  if (g_classRegistered) UnregisterClassA(WINDOW_CLASS_NAME, GetModuleHandleA(nullptr));
  g_classRegistered = false;
  g_cursorHidden = false;
  g_fullscreen = false;
}

bool platform_work_area(PlatformRect* area) {
  RECT r;
  // The primary display's area without the taskbar; an empty rectangle counts as failure.
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0) || r.right <= r.left || r.bottom <= r.top) return false;
  *area = {r.left, r.top, r.right - r.left, r.bottom - r.top};
  return true;
}

bool platform_desktop_size(int* width, int* height) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  if (w <= 0 || h <= 0) return false;
  *width = w;
  *height = h;
  return true;
}

bool platform_create_window(const WindowDesc& desc, WindowProc proc) {
  // Only one window at a time: a second create fails while the first is open.
  if (g_window || !platform_init_video()) return false;
  // A hidden GL window left by an earlier close is destroyed now; the new window takes over.
  if (g_closedWindow) DestroyWindow(g_closedWindow);
  g_closedWindow = nullptr;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  const char* title = desc.title ? desc.title : "";
  // Reset to null when creation fails, so no procedure stays set without a window.
  g_proc = proc;
  g_software = desc.software;
  g_fullscreen = desc.fullscreen;
  if (desc.fullscreen) {
    // A topmost popup over the whole display.
    int w = 0, h = 0;
    platform_desktop_size(&w, &h);
    g_window = CreateWindowExA(WS_EX_TOPMOST, WINDOW_CLASS_NAME, title, FULLSCREEN_STYLE, 0, 0, w, h, nullptr,
                               nullptr, instance, nullptr);
  } else {
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = CW_USEDEFAULT, h = CW_USEDEFAULT;
    // Without a positive size, Windows picks both position and size (CW_USEDEFAULT).
    if (desc.rect.width > 0 && desc.rect.height > 0) {
      const RECT r = outerRect(desc.rect, WINDOWED_STYLE, WINDOWED_EX_STYLE);
      x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    }
    g_window = CreateWindowExA(WINDOWED_EX_STYLE, WINDOW_CLASS_NAME, title, WINDOWED_STYLE, x, y, w, h, nullptr,
                               nullptr, instance, nullptr);
  }
  if (!g_window) {
    rememberError("CreateWindowEx");
    g_proc = nullptr;
    return false;
  }
  // The maximised flag is ignored for a fullscreen window.
  ShowWindow(g_window, desc.maximised && !desc.fullscreen ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  UpdateWindow(g_window);
  SetForegroundWindow(g_window);
  SetFocus(g_window);
  // MSG_CREATE comes after the window is shown and focused, so the program sees it at its final
  // size.
  if (g_proc) {
    WindowMessage create;
    create.type = MSG_CREATE;
    g_proc(create);
  }
  return true;
}

void platform_destroy_window() {
  if (!g_window) return;
  // g_window is cleared first, so platform queries from here on see no window.
  HWND window = g_window;
  g_window = nullptr;
  // A capture held by the closing window is released rather than left on it.
  if (GetCapture() == window) ReleaseCapture();
  if (g_software) {
    DestroyWindow(window);
    return;
  }
  // Gone for the program at once; destroyed in platform_shutdown_video,
  // after the GL context on it.
  ShowWindow(window, SW_HIDE);
  // Only one closed window is kept; an earlier one is destroyed before this one takes its place.
  if (g_closedWindow) DestroyWindow(g_closedWindow);
  g_closedWindow = window;
}

void platform_client_size(int* width, int* height) {
  *width = *height = 0;
  RECT r;
  if (!g_window || !GetClientRect(g_window, &r)) return;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

// The client area in screen coordinates, not the outer frame; platform_set_window_rect adds the
// frame back through outerRect, so the two round-trip.
PlatformRect platform_window_rect() {
  PlatformRect r;
  RECT client;
  if (!g_window || !GetClientRect(g_window, &client)) return r;
  POINT origin{0, 0};
  ClientToScreen(g_window, &origin);
  r = {origin.x, origin.y, client.right - client.left, client.bottom - client.top};
  return r;
}

void platform_set_window_rect(const PlatformRect& rect) {
  if (!g_window || rect.width <= 0 || rect.height <= 0) return;
  // The window's current styles are used because the frame differs between windowed and
  // fullscreen.
  const DWORD style = (DWORD)GetWindowLongPtrA(g_window, GWL_STYLE);
  const DWORD exStyle = (DWORD)GetWindowLongPtrA(g_window, GWL_EXSTYLE);
  const RECT r = outerRect(rect, style, exStyle);
  SetWindowPos(g_window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void platform_cover_display() {
  RECT m;
  if (!g_window || !monitorRect(&m)) return;
  SetWindowPos(g_window, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Fullscreen: a topmost popup over the display. Windowed: the overlapped
// window style again, not topmost; the caller places it.
void platform_set_window_fullscreen(bool fullscreen) {
  if (!g_window || fullscreen == g_fullscreen) return;
  g_fullscreen = fullscreen;
  // A maximised window is restored first, so it leaves that state before taking the monitor's
  // rectangle.
  const bool maximised = IsZoomed(g_window);
  if (fullscreen) {
    if (maximised) ShowWindow(g_window, SW_RESTORE);
    RECT m;
    // Falls back to the primary screen's size at the origin.
    if (!monitorRect(&m)) m = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SetWindowLongPtrA(g_window, GWL_STYLE, FULLSCREEN_STYLE);
    SetWindowLongPtrA(g_window, GWL_EXSTYLE, GetWindowLongPtrA(g_window, GWL_EXSTYLE) | WS_EX_TOPMOST);
    SetWindowPos(g_window, HWND_TOPMOST, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  } else {
    SetWindowLongPtrA(g_window, GWL_STYLE, WINDOWED_STYLE | WS_VISIBLE);
    SetWindowLongPtrA(g_window, GWL_EXSTYLE, GetWindowLongPtrA(g_window, GWL_EXSTYLE) & ~(LONG_PTR)WS_EX_TOPMOST);
    // Position and size are kept; SWP_FRAMECHANGED makes the new style's frame take effect.
    SetWindowPos(g_window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  }
}

bool platform_window_minimised() { return g_window && IsIconic(g_window); }

void platform_focus_window() {
  if (g_window) SetFocus(g_window);
}

// Relative to the client area's top-left corner; outside the window the values can be negative or
// beyond its size.
void platform_cursor_position(int* x, int* y) {
  *x = *y = 0;
  POINT p;
  if (!g_window || !GetCursorPos(&p)) return;
  ScreenToClient(g_window, &p);
  *x = p.x;
  *y = p.y;
}

bool platform_cursor_over_client() {
  POINT p;
  RECT client;
  // WindowFromPoint makes a window lying over ours count as not over the client area.
  if (!g_window || !GetCursorPos(&p) || WindowFromPoint(p) != g_window) return false;
  ScreenToClient(g_window, &p);
  GetClientRect(g_window, &client);
  return PtInRect(&client, p) != 0;
}

void platform_set_cursor_position(int x, int y) {
  if (!g_window) return;
  POINT p{x, y};
  ClientToScreen(g_window, &p);
  SetCursorPos(p.x, p.y);
}

// The window procedure sets the cursor whenever it moves (WM_SETCURSOR);
// here the change shows at once when the cursor is over the client area.
void platform_show_cursor(bool show) {
  // Nothing is done when the state is unchanged.
  if (g_cursorHidden == !show) return;
  g_cursorHidden = !show;
  if (platform_cursor_over_client()) SetCursor(show ? LoadCursorA(nullptr, IDC_ARROW) : nullptr);
}

// Releasing only our own capture leaves another window's capture alone.
void platform_capture_mouse(bool capture) {
  if (!g_window) return;
  if (capture)
    SetCapture(g_window);
  else if (GetCapture() == g_window)
    ReleaseCapture();
}
