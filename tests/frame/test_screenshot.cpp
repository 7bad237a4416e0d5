/*
 * Tests the screenshot helpers one by one: building file names from a capture time, turning a
 * padded BGRA capture into packed opaque RGBA, and writing a PNG that is read back to check its
 * header bytes. The tests share no state; the PNG test removes its temporary file before and after
 * saving.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "screenshot.h"

namespace {

TEST(ScreenshotName, DateAndTimeWithLeadingZeros) {
  char name[SCREENSHOT_NAME_SIZE];
  const ShotTime cases[] = {{2012, 3, 7, 9, 5, 3}, {1999, 12, 31, 23, 59, 59}, {2026, 1, 1, 0, 0, 0}};
  const char* expected[] = {"shots/shot2012_03_07_09_05_03.png", "shots/shot1999_12_31_23_59_59.png",
                            "shots/shot2026_01_01_00_00_00.png"};
  for (int i = 0; i < 3; i++) {
    screenshotFileName(name, sizeof name, &cases[i]);
    EXPECT_STREQ(name, expected[i]);
  }
  // With no time given, the name has no timestamp part.
  screenshotFileName(name, sizeof name, nullptr);
  EXPECT_STREQ(name, "shots/shot.png");
}

TEST(ScreenshotPixels, BgraBecomesOpaqueRgbaAndThePitchIsSkipped) {
  // 2 x 2 pixels, rows 12 bytes apart (4 bytes of padding each).
  const uint8_t capture[] = {
      0x10, 0x20, 0x30, 0x00, 0x11, 0x21, 0x31, 0x7F, 0xEE, 0xEE, 0xEE, 0xEE,
      0x12, 0x22, 0x32, 0xFF, 0x13, 0x23, 0x33, 0x01, 0xEE, 0xEE, 0xEE, 0xEE,
  };
  uint8_t rgba[16];
  // Prefilling with 0xCD makes any output byte the conversion fails to write show up as a
  // mismatch.
  memset(rgba, 0xCD, sizeof rgba);
  convertCaptureToRgba(capture, 2, 2, 12, rgba);
  // Each pixel swaps its first and third bytes and forces alpha to 0xFF, so 10 20 30 00 becomes 30
  // 20 10 FF; the 0xEE padding never appears.
  const uint8_t expected[] = {0x30, 0x20, 0x10, 0xFF, 0x31, 0x21, 0x11, 0xFF,
                              0x32, 0x22, 0x12, 0xFF, 0x33, 0x23, 0x13, 0xFF};
  EXPECT_EQ(0, memcmp(rgba, expected, sizeof expected));
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  // An unopenable file gives an empty vector, which the missing-folder check relies on.
  if (FILE* f = fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
  }
  return bytes;
}

// PNG stores header fields big-endian.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

TEST(ScreenshotPng, WritesAFourComponentPngAndFailsWithoutTheFolder) {
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "shot_test.png";
  remove(path.c_str());
  std::vector<uint8_t> pixels(3 * 2 * 4, 0x80);
  ASSERT_TRUE(savePng(path.c_str(), 3, 2, 4, pixels.data(), 3 * 4));
  const std::vector<uint8_t> png = readAll(path);
  // Signature 8 + chunk length 4 + type 4 + IHDR data 13 + CRC 4 = 33 bytes, so the whole IHDR
  // chunk is present.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(0, memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8));
  // IHDR: width, height, bit depth 8, colour type 6 (RGBA).
  EXPECT_EQ(0, memcmp(png.data() + 12, "IHDR", 4));
  EXPECT_EQ(be32(png.data() + 16), 3u);
  EXPECT_EQ(be32(png.data() + 20), 2u);
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 6);
  remove(path.c_str());

  // The folder is never created: the save fails and nothing appears.
  const std::string missing = dir + "no_such_folder_h8/shot.png";
  EXPECT_FALSE(savePng(missing.c_str(), 3, 2, 4, pixels.data(), 3 * 4));
  EXPECT_TRUE(readAll(missing).empty());
}

}  // namespace
