#include "misc/tga.h"

#include <climits>
#include <cstring>

#include "misc/utils.h"

namespace {
constexpr int TGA_TYPE_TRUE_COLOR = 2;
constexpr int TGA_BITS_PER_PIXEL = 32;
}  // namespace

void readTga(InputStream& in, int& width, int& height, dynArray<uint32_t>& pixels) {
  uint8_t header[TGA_HEADER_SIZE];
  in.read(header, TGA_HEADER_SIZE);
  const int type = header[2];
  const int bits = header[16];
  if (type != TGA_TYPE_TRUE_COLOR || bits != TGA_BITS_PER_PIXEL)
    throw StreamIOException("unsupported TGA format", in.tell());
  const int w = header[12] | (header[13] << 8);
  const int h = header[14] | (header[15] << 8);
  if (w == 0 || h == 0) throw StreamIOException("zero-sized TGA image", in.tell());

  // A header may claim up to 65535 x 65535 pixels (16 GiB). Check that the
  // stream holds them before allocating, so a damaged file is a read error
  // instead of an exhausted allocator or an int overflow.
  const int64_t bytes = (int64_t)w * h * 4;
  const int start = in.tell();
  in.seekEnd(0);
  const int end = in.tell();
  in.seekSet(start);
  if (start < 0 || end < 0 || bytes > INT_MAX || (int64_t)end - start < bytes)
    throw StreamIOException("error reading file", end);

  pixels.resize(0);
  pixels.resize(w * h);
  in.read(pixels.data, (int)bytes);
  width = w;
  height = h;
}

bool loadTgaFile(const char* path, int& width, int& height, dynArray<uint32_t>& pixels) {
  PathText resolved;
  if (!resolveDataPath(path, resolved.text, PathText::capacity())) return false;
  FileInputStream in;
  if (!in.open(resolved, "rb")) return false;
  try {
    readTga(in, width, height, pixels);
  } catch (const StreamIOException&) {
    return false;
  }
  return true;
}
