// The software window's surface and the window icon: pixel buffers of
// 0xAARRGGBB words, rows top-down, copied into SDL surfaces.
#include <cstring>

#include "platform/platform.h"
#include "platform/platformInternal.h"

// Copies only the overlap of the buffer and the window surface: an 800x600 buffer on a 640x480
// surface gives 640x480, with source rows still stepping by 800 words and destination rows by the
// surface pitch. False when there is no window, the size is empty, or locking, converting or
// updating fails.
bool platform_present_pixels(const uint32_t* pixels, int width, int height) {
  SDL_Window* window = platformWindow();
  if (!window || !pixels || width <= 0 || height <= 0) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return false;
  const int w = width < surface->w ? width : surface->w;
  const int h = height < surface->h ? height : surface->h;
  // Locked only when SDL requires it; the unlock below checks the same condition.
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const uint32_t format = surface->format->format;
  bool copied = true;
  if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
    // The usual X11 visual: the same words, alpha ignored.
    for (int y = 0; y < h; y++)
      memcpy((uint8_t*)surface->pixels + (size_t)y * surface->pitch, pixels + (size_t)y * width, (size_t)w * 4);
  } else {
    copied = SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, pixels, width * 4, format, surface->pixels,
                               surface->pitch) == 0;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return copied && SDL_UpdateWindowSurface(window) == 0;
}

void platform_set_window_icon(const uint32_t* pixels, int width, int height) {
  SDL_Window* window = platformWindow();
  if (!window || !pixels || width <= 0 || height <= 0) return;
  // Wraps the caller's pixels without copying them, so the surface is freed before returning; the
  // const_cast only satisfies SDL's non-const parameter.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                         width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}
