// worldgen's PNG encoder: what it writes decodes to the same samples (stb's
// reader), for both kinds of preview, odd sizes and padded rows.
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pngWrite.h"

namespace {

// Covers 16-bit grey and 8-bit RGB, each at 1x1, at an odd size with padded rows and at 256x256.
// Padding bytes hold 0xEE and belong to no pixel.
TEST(PngWrite, DecodesToTheSameSamples) {
  struct Case {
    int width, height, depth, type;
    size_t padding;  // bytes after each row
  } cases[] = {
      {1, 1, 16, PNG_GREY, 0},  {3, 5, 16, PNG_GREY, 2}, {256, 256, 16, PNG_GREY, 0},
      {1, 1, 8, PNG_RGB, 0},    {7, 3, 8, PNG_RGB, 1},   {256, 256, 8, PNG_RGB, 0},
  };
  // Top four bits of a linear generator (state >> 28, 0..15) add jitter to a slope of 97 per
  // sample and 251 per row.
  uint32_t state = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " depth " << c.depth);
    const int channels = c.type == PNG_RGB ? 3 : 1, bytesPerSample = c.depth / 8;
    // For 7x3 RGB at depth 8 with padding 1: 7 * 3 * 1 + 1 = 22 bytes per row.
    const size_t rowBytes = size_t(c.width) * channels * bytesPerSample + c.padding;
    // Smooth slopes with noise on top, so that every filter gets picked.
    std::vector<uint8_t> pixels(rowBytes * c.height, 0xEE);
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < c.width * channels; x++) {
        state = state * 1664525u + 1013904223u;
        const unsigned sample = (x * 97 + y * 251 + (state >> 28)) & (c.depth == 16 ? 0xFFFF : 0xFF);
        // x counts samples, not pixels, so the byte offset multiplies it by bytes per sample only.
        uint8_t* p = pixels.data() + y * rowBytes + size_t(x) * bytesPerSample;
        if (c.depth == 16) {
          p[0] = uint8_t(sample >> 8);  // big-endian, as in the file
          p[1] = uint8_t(sample);
        } else {
          p[0] = uint8_t(sample);
        }
      }
    std::vector<uint8_t> png;
    ASSERT_TRUE(png_encode(pixels.data(), c.width, c.height, c.depth, c.type, rowBytes, &png));

    int w = 0, h = 0, n = 0;
    ASSERT_EQ(stbi_is_16_bit_from_memory(png.data(), int(png.size())), c.depth == 16);
    if (c.depth == 16) {
      // With 0 requested components stb returns the file's own channel count in n. The decoded
      // buffer is tightly packed, so it is indexed without padding.
      stbi_us* decoded = stbi_load_16_from_memory(png.data(), int(png.size()), &w, &h, &n, 0);
      ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
      ASSERT_EQ(n, channels);
      for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width * channels; x++) {
          const uint8_t* p = pixels.data() + y * rowBytes + size_t(x) * 2;
          // Each decoded 16-bit sample is compared with the big-endian byte pair written above.
          ASSERT_EQ(decoded[y * c.width * channels + x], (p[0] << 8) | p[1]) << x << "," << y;
        }
      stbi_image_free(decoded);
    } else {
      stbi_uc* decoded = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 0);
      ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
      ASSERT_EQ(n, channels);
      for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width * channels; x++)
          ASSERT_EQ(decoded[y * c.width * channels + x], pixels[y * rowBytes + x]) << x << "," << y;
      stbi_image_free(decoded);
    }
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

// Each call must fail and leave the output vector with its three bytes. The rejected inputs are
// width 0, a negative height, bit depth 4, colour type 6, a stride of 3 below the 4 bytes of two
// 16-bit samples, a null pointer, and 65536 rows of 196608 bytes.
TEST(PngWrite, RefusesWhatItCannotWrite) {
  const uint8_t pixels[16] = {};
  std::vector<uint8_t> png = {1, 2, 3};
  EXPECT_FALSE(png_encode(pixels, 0, 1, 8, PNG_RGB, 3, &png));
  EXPECT_FALSE(png_encode(pixels, 1, -1, 8, PNG_RGB, 3, &png));
  EXPECT_FALSE(png_encode(pixels, 1, 1, 4, PNG_GREY, 1, &png));       // bit depth
  EXPECT_FALSE(png_encode(pixels, 1, 1, 8, 6, 4, &png));              // colour type with alpha
  EXPECT_FALSE(png_encode(pixels, 2, 1, 16, PNG_GREY, 3, &png));      // rows shorter than the pixels
  EXPECT_FALSE(png_encode(nullptr, 1, 1, 8, PNG_RGB, 3, &png));
  EXPECT_FALSE(png_encode(pixels, 1 << 16, 1 << 16, 8, PNG_RGB, 3 << 16, &png));  // 12 GB of rows
  EXPECT_EQ(png.size(), 3u);  // untouched
}

}  // namespace
