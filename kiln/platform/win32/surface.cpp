// The software window's pixels and the window icon on Win32 (GDI).
#include <cstring>

#include "platform/win32/windowInternal.h"

namespace {

HICON g_icon = nullptr;

// A 32-bit top-down bitmap description of width x height pixels.
BITMAPINFO topDownInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

// 0xAARRGGBB words are B, G, R, A bytes in memory: the layout of a 32-bit
// device-independent bitmap, so the buffer goes to the window as it is; GDI
// cuts off what lies outside the client area.
bool platform_present_pixels(const uint32_t* pixels, int width, int height) {
  HWND window = win32MainWindow();
  if (!window || !pixels || width <= 0 || height <= 0) return false;
  HDC dc = GetDC(window);
  if (!dc) return false;
  const BITMAPINFO info = topDownInfo(width, height);
  const int lines = SetDIBitsToDevice(dc, 0, 0, (DWORD)width, (DWORD)height, 0, 0, 0, (UINT)height, pixels, &info,
                                      DIB_RGB_COLORS);
  ReleaseDC(window, dc);
  return lines > 0;
}

void platform_set_window_icon(const uint32_t* pixels, int width, int height) {
  HWND window = win32MainWindow();
  if (!window || !pixels || width <= 0 || height <= 0) return;
  const BITMAPINFO info = topDownInfo(width, height);
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // The colour bitmap's alpha decides the shape; the mask only has to exist.
  HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
  HICON icon = nullptr;
  if (color && mask && bits) {
    memcpy(bits, pixels, (size_t)width * height * 4);
    ICONINFO ii{};
    ii.fIcon = TRUE;
    ii.hbmColor = color;
    ii.hbmMask = mask;
    icon = CreateIconIndirect(&ii);
  }
  if (color) DeleteObject(color);
  if (mask) DeleteObject(mask);
  if (!icon) return;
  SendMessageA(window, WM_SETICON, ICON_BIG, (LPARAM)icon);
  SendMessageA(window, WM_SETICON, ICON_SMALL, (LPARAM)icon);
  if (g_icon) DestroyIcon(g_icon);
  g_icon = icon;
}
