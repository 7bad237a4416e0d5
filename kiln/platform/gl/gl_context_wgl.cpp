// OpenGL context creation and presentation on Win32 windows (WGL).
//
// A 4.5 core context needs two extension functions that only a current
// context can hand out: a plain context on a hidden helper window comes
// first, then the real pixel format and context are chosen through the
// extensions, and the helper goes again.
#include "platform/gl/gl_context.h"
#include "platform/appPath.h"
#include "platform/win32/windowInternal.h"

#include <GL/gl.h>
#include <GL/wglext.h>

#include <cstring>

#include "misc/log.h"

namespace {

// These three are set together only when gl_context_create fully succeeds, and cleared together by
// gl_context_destroy or gl_context_abandon.
HWND g_window = nullptr;
HDC g_dc = nullptr;
HGLRC g_context = nullptr;
// Looked up on the first fallback in procAddress and kept for later lookups.
HMODULE g_opengl32 = nullptr;

// Filled by loadWglExtensions while the helper context is current. The first two decide whether a
// 4.5 context can be made at all. The swap-interval pointer stays null unless the driver lists
// WGL_EXT_swap_control.
PFNWGLCHOOSEPIXELFORMATARBPROC g_choosePixelFormat = nullptr;
PFNWGLCREATECONTEXTATTRIBSARBPROC g_createContextAttribs = nullptr;
PFNWGLSWAPINTERVALEXTPROC g_swapInterval = nullptr;

// wglGetProcAddress answers null, or on some drivers a small number, for
// what opengl32.dll exports itself (the OpenGL 1.1 functions).
GlProc procAddress(const char* name) {
  // The driver is asked first. Only on one of the answers below does the lookup fall back to
  // opengl32.dll's own export table.
  PROC p = wglGetProcAddress(name);
  const intptr_t v = reinterpret_cast<intptr_t>(p);
  if (v == 0 || v == 1 || v == 2 || v == 3 || v == -1) {
    if (!g_opengl32) g_opengl32 = GetModuleHandleA("opengl32.dll");
    p = g_opengl32 ? GetProcAddress(g_opengl32, name) : nullptr;
  }
  return reinterpret_cast<GlProc>(p);
}

// The extension list can only be fetched while a context is current, which in loadWglExtensions is
// the helper's context on dc.
bool hasWglExtension(HDC dc, const char* name) {
  auto getExtensions = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(procAddress("wglGetExtensionsStringARB"));
  const char* list = getExtensions ? getExtensions(dc) : nullptr;
  if (!list) return false;
  const size_t n = strlen(name);
  // A hit counts only when it starts the list or follows a space, and ends at a space or the end
  // of the list. So "WGL_EXT_swap_control" does not match inside "WGL_EXT_swap_control_tear", and
  // the search goes on past such a partial hit.
  for (const char* p = strstr(list, name); p; p = strstr(p + n, name))
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// The legacy description every window's pixel format is set with (the
// extension's choice decides the format itself).
PIXELFORMATDESCRIPTOR basicPixelFormat() {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  // 32 colour bits with 8 alpha, depth 24 and stencil 8 are the same values that
  // setWindowPixelFormat asks the extension for.
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  pfd.cDepthBits = 24;
  pfd.cStencilBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  return pfd;
}

// Fetches the context-creation extensions through a plain context on a
// hidden helper window. Once per process.
bool loadWglExtensions() {
  // The early return makes later calls free. A failed attempt leaves the pointers null, so the
  // next call tries again with a new helper window.
  if (g_choosePixelFormat && g_createContextAttribs) return true;
  // The 16x16 helper is never shown (no WS_VISIBLE). A window's pixel format can be set only once,
  // so this throwaway window takes the legacy format and the real window stays free for the
  // extension's choice.
  HWND helper = CreateWindowExA(0, WINDOW_CLASS_NAME, "GL set-up", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!helper) {
    logLine("GL set-up window failed (error %lu)", (unsigned long)GetLastError());
    return false;
  }
  HDC dc = GetDC(helper);
  const PIXELFORMATDESCRIPTOR pfd = basicPixelFormat();
  const int format = ChoosePixelFormat(dc, &pfd);
  HGLRC context = nullptr;
  if (format && SetPixelFormat(dc, format, &pfd)) context = wglCreateContext(dc);
  // The addresses are fetched while the plain context is current. It is made not current again
  // before it is deleted below.
  if (context && wglMakeCurrent(dc, context)) {
    g_choosePixelFormat = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(procAddress("wglChoosePixelFormatARB"));
    g_createContextAttribs =
        reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(procAddress("wglCreateContextAttribsARB"));
    if (hasWglExtension(dc, "WGL_EXT_swap_control"))
      g_swapInterval = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(procAddress("wglSwapIntervalEXT"));
    wglMakeCurrent(nullptr, nullptr);
  } else {
    logLine("no basic GL context (error %lu)", (unsigned long)GetLastError());
  }
  // This cleanup runs on both paths, so the helper window and its context never outlive the call;
  // only the function pointers remain.
  if (context) wglDeleteContext(context);
  ReleaseDC(helper, dc);
  DestroyWindow(helper);
  // Also fails when the helper context came up but the driver lacks either of the two functions.
  if (!g_choosePixelFormat || !g_createContextAttribs) {
    logLine("the GL driver offers no wglChoosePixelFormatARB / wglCreateContextAttribsARB");
    return false;
  }
  return true;
}

// Gives the window the double-buffered RGBA format with depth 24 and
// stencil 8 (a window keeps the first format it gets).
bool setWindowPixelFormat(HDC dc, bool software) {
  // A device context that already has any pixel format returns true at once, so a second
  // gl_context_create on the same window skips the choice instead of failing in SetPixelFormat.
  if (GetPixelFormat(dc) != 0) return true;
#define WINDOW_FORMAT_ATTRIBUTES                                                                 \
  WGL_DRAW_TO_WINDOW_ARB, GL_TRUE, WGL_SUPPORT_OPENGL_ARB, GL_TRUE, WGL_DOUBLE_BUFFER_ARB, GL_TRUE, \
      WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB, WGL_COLOR_BITS_ARB, 32, WGL_ALPHA_BITS_ARB, 8,           \
      WGL_DEPTH_BITS_ARB, 24, WGL_STENCIL_BITS_ARB, 8
  // With software set, only renderers without hardware acceleration are asked for; otherwise only
  // fully accelerated ones.
  const int acceleration = software ? WGL_NO_ACCELERATION_ARB : WGL_FULL_ACCELERATION_ARB;
  const int withAcceleration[] = {WINDOW_FORMAT_ATTRIBUTES, WGL_ACCELERATION_ARB, acceleration, 0};
  // A driver may report its only renderer with the other acceleration.
  const int anyAcceleration[] = {WINDOW_FORMAT_ATTRIBUTES, 0};
#undef WINDOW_FORMAT_ATTRIBUTES
  int format = 0;
  UINT count = 0;
  // The first query asks for the requested acceleration. If it errors or finds nothing, count is
  // reset and a second query drops the acceleration attribute, so any renderer with the other
  // properties is taken. Both ask for a single format (the 1 argument), the driver's first match.
  if (!g_choosePixelFormat(dc, withAcceleration, nullptr, 1, &format, &count) || count == 0) {
    count = 0;
    if (!g_choosePixelFormat(dc, anyAcceleration, nullptr, 1, &format, &count) || count == 0) {
      logLine("no pixel format with OpenGL, double buffer, depth 24 and stencil 8");
      return false;
    }
  }
  // SetPixelFormat needs a descriptor, so it is filled from the format the extension chose.
  PIXELFORMATDESCRIPTOR pfd{};
  DescribePixelFormat(dc, format, sizeof pfd, &pfd);
  if (!SetPixelFormat(dc, format, &pfd)) {
    logLine("SetPixelFormat failed (error %lu)", (unsigned long)GetLastError());
    return false;
  }
  return true;
}

}  // namespace

bool gl_context_create(void* window, bool software) {
  // Any earlier context is released first, so every failure below leaves the globals null.
  gl_context_destroy();
  if (!window) {
    logLine("no window for the GL context");
    return false;
  }
  // The helper window in loadWglExtensions uses the program's window class, which
  // platform_init_video sets up, so the order of these two calls matters.
  if (!platform_init_video() || !loadWglExtensions()) return false;
  HWND hwnd = static_cast<HWND>(window);
  HDC dc = GetDC(hwnd);
  // On each failure path from here on, the device context fetched here is released before
  // returning.
  if (!dc || !setWindowPixelFormat(dc, software)) {
    if (dc) ReleaseDC(hwnd, dc);
    return false;
  }
  const int attributes[] = {
      WGL_CONTEXT_MAJOR_VERSION_ARB, 4,
      WGL_CONTEXT_MINOR_VERSION_ARB, 5,
      WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
      0,
  };
  // No share context is passed, so no objects are shared with another context. The zero-terminated
  // list asks for version 4.5 with the core profile.
  HGLRC context = g_createContextAttribs(dc, nullptr, attributes);
  if (!context) {
    logLine("failed to create GL 4.5 core context (error 0x%08lX)", (unsigned long)GetLastError());
    ReleaseDC(hwnd, dc);
    return false;
  }
  if (!wglMakeCurrent(dc, context)) {
    logLine("failed to make GL context current (error %lu)", (unsigned long)GetLastError());
    wglDeleteContext(context);
    ReleaseDC(hwnd, dc);
    return false;
  }
  // The globals are set only once the context is current, so gl_context_exists never reports a
  // half-made context.
  g_window = hwnd;
  g_dc = dc;
  g_context = context;
  return true;
}

// The context is made not current before it is deleted. ReleaseDC still needs g_window, so the
// handles are cleared only afterwards. With nothing open, every step is skipped.
void gl_context_destroy() {
  if (g_context) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(g_context);
  }
  if (g_dc) ReleaseDC(g_window, g_dc);
  g_context = nullptr;
  g_dc = nullptr;
  g_window = nullptr;
}

// Forgets the handles without calling into WGL or the window system. The context is not deleted
// and the device context is not released.
void gl_context_abandon() {
  g_context = nullptr;
  g_dc = nullptr;
  g_window = nullptr;
}

bool gl_context_exists() { return g_context != nullptr; }
// True only when this thread's current context is the one made here.
bool gl_context_current() { return g_context && wglGetCurrentContext() == g_context; }
void* gl_context_window() { return g_window; }

GlProc gl_proc_address(const char* name) { return procAddress(name); }

void gl_swap() {
  if (g_dc) SwapBuffers(g_dc);
}

// False when WGL_EXT_swap_control was not listed (the pointer stays null) or when the driver
// rejects the interval.
bool gl_set_swap_interval(int interval) { return g_swapInterval && g_swapInterval(interval); }

void gl_drawable_size(int* w, int* h) {
  *w = *h = 0;
  RECT r;
  // Both sizes stay 0 when there is no window or the query fails.
  if (!g_window || !GetClientRect(g_window, &r)) return;
  *w = r.right - r.left;
  *h = r.bottom - r.top;
}

void gl_display_size(int* w, int* h) {
  *w = *h = 0;
  // This is the whole rectangle, taskbars included, of the monitor that holds the window, with the
  // primary monitor as the fallback.
  HMONITOR monitor = MonitorFromWindow(g_window, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoA(monitor, &info)) return;
  *w = info.rcMonitor.right - info.rcMonitor.left;
  *h = info.rcMonitor.bottom - info.rcMonitor.top;
}

void gl_window_origin(int* x, int* y) {
  *x = *y = 0;
  if (!g_window) return;
  POINT p{0, 0};
  // The client area's top-left corner converted to screen coordinates.
  ClientToScreen(g_window, &p);
  *x = p.x;
  *y = p.y;
}

bool gl_set_fullscreen(bool fullscreen, int w, int h) {
  if (!g_window) return false;
  // Only a change of mode moves the window (the size given applies on
  // leaving fullscreen); test windows are never fullscreen.
  const bool isFullscreen = g_window == win32MainWindow() && win32WindowIsFullscreen();
  if (fullscreen == isFullscreen) return true;
  // Only the main window's mode is switched. For other windows, only the resize below runs.
  if (g_window == win32MainWindow()) platform_set_window_fullscreen(fullscreen);
  // Example: leaving fullscreen with 800x600 grows the rectangle by the frame and title bar of the
  // window's current styles, so the client area becomes 800x600. The position is kept
  // (SWP_NOMOVE). A width or height of 0 or less keeps whatever size the mode switch left.
  if (!fullscreen && w > 0 && h > 0) {
    RECT r{0, 0, w, h};
    AdjustWindowRectEx(&r, (DWORD)GetWindowLongPtrA(g_window, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongPtrA(g_window, GWL_EXSTYLE));
    SetWindowPos(g_window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return true;
}

// WGL has no renderer memory query.
bool gl_renderer_video_memory_mb(uint32_t*) { return false; }

const char* gl_app_dir() { return platform_app_dir(); }

// w and h are client sizes; the window is enlarged by its frame. It is created without WS_VISIBLE
// and is placed at the top-left of the desktop.
void* gl_test_window_create(int w, int h) {
  if (!platform_init_video()) {
    logLine("window class registration failed: %s", platform_last_error());
    return nullptr;
  }
  RECT r{0, 0, w, h};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND window = CreateWindowExA(0, WINDOW_CLASS_NAME, "render test", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!window) logLine("test window failed (error %lu)", (unsigned long)GetLastError());
  return window;
}

// Only the position changes; the size and z-order are kept.
void gl_test_window_move(void* window, int x, int y) {
  if (!window) return;
  SetWindowPos(static_cast<HWND>(window), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void gl_test_window_destroy(void* window) {
  if (!window) return;
  // A context on this window is torn down before the window goes, so the globals never hold
  // handles of a destroyed window.
  if (window == g_window) gl_context_destroy();
  DestroyWindow(static_cast<HWND>(window));
}
