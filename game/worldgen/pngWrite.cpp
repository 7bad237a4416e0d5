// PNG encoding: signature, IHDR, one IDAT of the filtered rows deflated by
// zlib, IEND. Each row takes the filter whose output has the smallest sum of
// absolute values (the usual heuristic: smooth heights and colours become
// small numbers that deflate well).
#include "pngWrite.h"

#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr int FILTER_COUNT = 5;  // none, sub, up, average, Paeth
constexpr int MAX_SIDE = 1 << 24;
constexpr size_t MAX_RAW_BYTES = size_t(1) << 30;

void put32(std::vector<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out->insert(out->end(), b, b + 4);
}

void putChunk(std::vector<uint8_t>* out, const char type[4], const uint8_t* data, size_t size) {
  put32(out, uint32_t(size));
  const size_t start = out->size();
  out->insert(out->end(), (const uint8_t*)type, (const uint8_t*)type + 4);
  if (size) out->insert(out->end(), data, data + size);
  // The CRC covers the type and the data.
  const uLong crc = crc32(0L, out->data() + start, uInt(size + 4));
  put32(out, uint32_t(crc));
}

uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

// Filters one row (bpp bytes per pixel; prev is the unfiltered row above or
// zeros) with the given filter into out.
void filterRow(int filter, const uint8_t* row, const uint8_t* prev, size_t bytes, int bpp, uint8_t* out) {
  for (size_t i = 0; i < bytes; i++) {
    const int a = i >= size_t(bpp) ? row[i - bpp] : 0, b = prev[i], c = i >= size_t(bpp) ? prev[i - bpp] : 0;
    int predicted = 0;
    switch (filter) {
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) / 2; break;
      case 4: predicted = paeth(a, b, c); break;
      default: break;
    }
    out[i] = uint8_t(row[i] - predicted);
  }
}

long rowCost(const uint8_t* filtered, size_t bytes) {
  long sum = 0;
  for (size_t i = 0; i < bytes; i++) sum += filtered[i] < 128 ? filtered[i] : 256 - filtered[i];
  return sum;
}

}  // namespace

bool png_encode(const uint8_t* pixels, int width, int height, int bit_depth, int color_type, size_t row_bytes,
                std::vector<uint8_t>* out) {
  if (!pixels || !out || width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE) return false;
  if ((bit_depth != 8 && bit_depth != 16) || (color_type != PNG_GREY && color_type != PNG_RGB)) return false;
  const int bpp = (color_type == PNG_RGB ? 3 : 1) * bit_depth / 8;
  const size_t bytes = size_t(width) * size_t(bpp);
  if (row_bytes < bytes) return false;
  // zlib counts in unsigned long, 32 bits on Windows: one image stays well inside.
  if ((bytes + 1) * size_t(height) > MAX_RAW_BYTES) return false;

  // Filtered rows, each led by its filter type byte.
  std::vector<uint8_t> filtered((bytes + 1) * size_t(height));
  std::vector<uint8_t> zeros(bytes, 0), trial(bytes);
  for (int y = 0; y < height; y++) {
    const uint8_t* row = pixels + size_t(y) * row_bytes;
    const uint8_t* prev = y > 0 ? pixels + size_t(y - 1) * row_bytes : zeros.data();
    uint8_t* dest = filtered.data() + size_t(y) * (bytes + 1);
    long best = LONG_MAX;
    for (int f = 0; f < FILTER_COUNT; f++) {
      filterRow(f, row, prev, bytes, bpp, trial.data());
      const long cost = rowCost(trial.data(), bytes);
      if (cost < best) {
        best = cost;
        dest[0] = uint8_t(f);
        memcpy(dest + 1, trial.data(), bytes);
      }
    }
  }

  uLongf packedSize = compressBound(uLong(filtered.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, filtered.data(), uLong(filtered.size()), Z_BEST_COMPRESSION) != Z_OK)
    return false;

  std::vector<uint8_t> png(SIGNATURE, SIGNATURE + sizeof SIGNATURE);
  uint8_t header[13] = {};
  const uint32_t size[2] = {uint32_t(width), uint32_t(height)};
  for (int k = 0; k < 2; k++)
    for (int b = 0; b < 4; b++) header[k * 4 + b] = uint8_t(size[k] >> (24 - 8 * b));
  header[8] = uint8_t(bit_depth);
  header[9] = uint8_t(color_type);
  // header[10..12]: deflate compression, adaptive filtering, no interlace (all 0).
  putChunk(&png, "IHDR", header, sizeof header);
  putChunk(&png, "IDAT", packed.data(), packedSize);
  putChunk(&png, "IEND", nullptr, 0);
  *out = std::move(png);
  return true;
}
