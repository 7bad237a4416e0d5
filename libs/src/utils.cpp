/*
 * Text helpers: copyText copies a whole string and asserts it fits, and formatText writes
 * printf-style output cut to the buffer.
 */
#include "misc/utils.h"

#include <cstdio>
#include <cstring>

void copyText(char* dst, int dstSize, const char* src) {
  if (!src) src = "";
  int l = (int)strlen(src);
  int BS = dstSize;
  // The terminator must fit too: 255 characters fit a 256-byte buffer.
  ASSERT(l<BS);
  memcpy(dst, src, (size_t)l + 1);
}

void formatTextV(char* dst, int dstSize, const char* fmt, va_list args) {
  ASSERT(dstSize > 0);
  dst[0] = 0;
  vsnprintf(dst, (size_t)dstSize, fmt, args);
}

void formatText(char* dst, int dstSize, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  formatTextV(dst, dstSize, fmt, args);
  va_end(args);
}
