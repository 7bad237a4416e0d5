/*
 * Reads and writes uncompressed 32-bit true-colour TGA images. readTga checks the header's type
 * and depth, makes sure the stream holds every pixel byte, then copies them raw into the array,
 * keeping the file's row and byte order; writeTga emits a matching header followed by the raw
 * pixels. The file wrappers turn any StreamIOException into false; loading resolves the name with
 * resolveDataPath first, while saving opens the path as given.
 */
#include "misc/tga.h"

#include <climits>
#include <cstring>

#include "misc/utils.h"

namespace {
constexpr int TGA_TYPE_TRUE_COLOR = 2;
constexpr int TGA_BITS_PER_PIXEL = 32;
constexpr int TGA_ALPHA_BITS = 8;  // image descriptor: 8 attribute bits, bottom-left origin
}  // namespace

void readTga(InputStream& in, int& width, int& height, dynArray<uint32_t>& pixels) {
  uint8_t header[TGA_HEADER_SIZE];
  in.read(header, TGA_HEADER_SIZE);
  const int type = header[2];
  const int bits = header[16];
  if (type != TGA_TYPE_TRUE_COLOR || bits != TGA_BITS_PER_PIXEL)
    throw StreamIOException("unsupported TGA format", in.tell());
  // Sizes are little-endian 16-bit values: bytes 0x00, 0x01 give 256.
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
  // Example: a 4 x 2 image needs 32 bytes; with only 20 after the header, end - start = 20 and
  // this throws. The INT_MAX bound keeps (int)bytes and w * h from overflowing, since read takes
  // an int.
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

void writeTga(OutputStream& out, int width, int height, const uint32_t* pixels) {
  ASSERT(width > 0 && width <= 0xFFFF && height > 0 && height <= 0xFFFF);
  uint8_t header[TGA_HEADER_SIZE] = {};
  header[2] = TGA_TYPE_TRUE_COLOR;
  header[12] = (uint8_t)(width & 0xFF), header[13] = (uint8_t)(width >> 8);
  header[14] = (uint8_t)(height & 0xFF), header[15] = (uint8_t)(height >> 8);
  header[16] = TGA_BITS_PER_PIXEL;
  header[17] = TGA_ALPHA_BITS;
  out.write(header, TGA_HEADER_SIZE);
  out.write(pixels, width * height * 4);
}

bool saveTgaFile(const char* path, int width, int height, const uint32_t* pixels) {
  FileOutputStream out;
  if (!out.open(path, "wb")) return false;
  try {
    writeTga(out, width, height, pixels);
  } catch (const StreamIOException&) {
    return false;
  }
  out.close();
  return true;
}
