/*
 * A screenshot captures the front buffer and names the file from the local time, or a fixed name
 * if the time is unavailable. The pixels are reordered from B, G, R, A to R, G, B, A and encoded
 * as PNG in memory with stb_image_write. The bytes are then written to the resolved path. The
 * capture is released after saving, and the outcome is logged with the elapsed milliseconds.
 */
#include "screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/timer.h"
#include "cont/dynArray.h"
#include "misc/log.h"
#include "misc/utils.h"
#include "platform/appPath.h"
#include "render/d3d_render.h"

// Static, so that other units (tests, tools) may carry their own copy.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

constexpr int RGBA_COMPONENTS = 4;

// Without a time every shot gets the same name, so each one overwrites the last.
void screenshotFileName(char* out, int outSize, const ShotTime* t) {
  if (!t) {
    formatText(out, outSize, "shots/shot.png");
    return;
  }
  formatText(out, outSize, "shots/shot%4u_%02u_%02u_%02u_%02u_%02u.png", t->year, t->month, t->day, t->hour,
             t->minute, t->second);
}

void convertCaptureToRgba(const void* capture, int width, int height, int pitch, uint8_t* rgba) {
  const uint8_t* src = (const uint8_t*)capture;
  for (int y = 0; y < height; y++) {
    // Rows start pitch bytes apart, which may be more than width * 4; the output rows are packed.
    const uint8_t* s = src + (size_t)y * pitch;
    uint8_t* d = rgba + (size_t)y * width * RGBA_COMPONENTS;
    for (int x = 0; x < width; x++, s += 4, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      // Whatever the capture holds in its fourth byte is replaced by full opacity.
      d[3] = 255;
    }
  }
}

bool savePng(const char* path, int width, int height, int components, const void* pixels, int rowPitch) {
  int length = 0;
  unsigned char* png =
      stbi_write_png_to_mem((const unsigned char*)pixels, rowPitch, width, height, components, &length);
  if (!png) return false;
  char resolved[PATH_TEXT_SIZE];
  bool ok = false;
  if (platform_resolve_path(path, resolved, sizeof resolved)) {
    if (FILE* f = fopen(resolved, "wb")) {
      ok = fwrite(png, 1, (size_t)length, f) == (size_t)length;
      // fclose runs even after a short write, and ok holds only if both the write and the close
      // succeeded.
      ok = fclose(f) == 0 && ok;
    }
  }
  // The encoded buffer is freed on every path once encoding has succeeded.
  STBIW_FREE(png);
  return ok;
}

void takeScreenshot() {
  const int64_t t0 = timerNow();
  logLine("screenshot...");
  int width = 0, height = 0, pitch = 0;
  const void* pixels = capture_front_buffer(&width, &height, &pitch);
  if (!pixels || width <= 0 || height <= 0) return;

  char name[SCREENSHOT_NAME_SIZE];
  const time_t now = time(nullptr);
  // time returns -1 on failure; localtime then is not called and the fixed name is used.
  const struct tm* local = now == (time_t)-1 ? nullptr : localtime(&now);
  if (local) {
    // tm_year counts from 1900 and tm_mon from 0, so December 2030 gives year 2030 and month 12.
    const ShotTime t = {(unsigned)local->tm_year + 1900, (unsigned)local->tm_mon + 1, (unsigned)local->tm_mday,
                        (unsigned)local->tm_hour,        (unsigned)local->tm_min,     (unsigned)local->tm_sec};
    screenshotFileName(name, sizeof name, &t);
  } else {
    screenshotFileName(name, sizeof name, nullptr);
  }

  dynArray<uint8_t> rgba;
  // Four bytes per pixel: 1920 x 1080 needs 8,294,400 bytes.
  rgba.resize(width * height * RGBA_COMPONENTS);
  convertCaptureToRgba(pixels, width, height, pitch, rgba.begin());
  const bool saved = savePng(name, width, height, RGBA_COMPONENTS, rgba.begin(), width * RGBA_COMPONENTS);
  release_capture();
  if (saved)
    logLine("screenshot captured to '%s' in %d ms", name, (int)ticksToMs(timerNow() - t0));
  else
    logLine("failed to save screenshot to '%s'", name);
}
