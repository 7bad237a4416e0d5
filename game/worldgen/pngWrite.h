// A small PNG encoder over zlib: 8-bit RGB and 16-bit grey, the two kinds of
// preview worldgen writes (stb's writer has no 16-bit form, and no PNG
// library is packaged for the Windows build).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int PNG_GREY = 0;  // the PNG colour types used here
constexpr int PNG_RGB = 2;

// Encodes width x height pixels, rows top-down, row_bytes apart; 16-bit
// samples are big-endian as in the file. bit_depth 8 or 16; colour type
// PNG_GREY or PNG_RGB. False (out untouched) for a size or form it cannot
// write (at most 1 GB of pixel rows) or when compression fails.
bool png_encode(const uint8_t* pixels, int width, int height, int bit_depth, int color_type, size_t row_bytes,
                std::vector<uint8_t>* out);
