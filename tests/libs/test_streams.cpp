/*
 * Exercises file input and output streams on temporary files: writing, seeking and reading back,
 * and the StreamIOException each failure throws with its message and position. It also covers
 * reopening, message truncation, the TGA reader's accepted format and rejections, and the path
 * resolver loadTgaFile consults. Helpers write raw bytes and build TGA headers field by field.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "misc/streams.h"
#include "misc/tga.h"

namespace {

std::string tempPath(const char* name) { return ::testing::TempDir() + name; }

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // An empty vector leaves an empty file.
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Runs f and returns the exception it throws (message "" if it throws none).
template <class F>
StreamIOException thrownBy(F f) {
  try {
    f();
  } catch (const StreamIOException& e) {
    return e;
  }
  // Position -2 marks that nothing was thrown, apart from the -1 that failures without a position
  // carry.
  return StreamIOException("", -2);
}

}  // namespace

TEST(Streams, WriteThenReadBack) {
  const std::string path = tempPath("streams_roundtrip.bin");
  {
    FileOutputStream out;
    ASSERT_TRUE(out.open(path.c_str()));
    const char text[] = "0123456789";
    out.write(text, 10);
    EXPECT_EQ(out.tell(), 10);
    // Overwrites bytes 2 and 3, then appends at the end, so the file reads 01ab456789Z, 11 bytes.
    out.seekSet(2);
    out.write("ab", 2);
    out.seekEnd(0);
    out.write("Z", 1);
  }
  FileInputStream in;
  ASSERT_TRUE(in.open(path.c_str()));
  // Zeroed, so the 11 bytes read stay terminated for the string comparison.
  char buf[16] = {};
  in.read(buf, 11);
  EXPECT_STREQ(buf, "01ab456789Z");
  in.seekSet(4);
  EXPECT_EQ(in.readSome(buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "45");
  // After reading two bytes from 4 the position is 6, and stepping back 3 leaves 3.
  in.seekCur(-3);
  EXPECT_EQ(in.tell(), 3);
  in.seekEnd(-1);
  EXPECT_EQ(in.readSome(buf, 8), 1);  // only what is left
  EXPECT_EQ(buf[0], 'Z');
  EXPECT_EQ(in.readSome(buf, 0), 0);
  EXPECT_EQ(in.readSome(buf, -5), 0);
}

TEST(Streams, FailuresThrowWithMessageAndPosition) {
  const std::string path = tempPath("streams_short.bin");
  writeBytes(path, {1, 2, 3, 4, 5});
  FileInputStream in;
  ASSERT_TRUE(in.open(path.c_str()));
  char buf[16];

  // The 5-byte file runs out, so the exception carries the end position, 5.
  StreamIOException e = thrownBy([&] { in.read(buf, 8); });
  EXPECT_STREQ(e.what(), "error reading file");
  EXPECT_EQ(e.position, 5);  // where the short read stopped

  e = thrownBy([&] { in.read(buf, -1); });
  EXPECT_STREQ(e.what(), "negative size in read()");
  EXPECT_EQ(e.position, -1);

  in.seekSet(2);
  // Seeking before the start fails and the reported position is still 2.
  e = thrownBy([&] { in.seekCur(-10); });
  EXPECT_STREQ(e.what(), "file seek error");
  EXPECT_EQ(e.position, 2);

  in.close();
  // On a closed stream readSome just returns 0, while every other operation throws.
  EXPECT_EQ(in.readSome(buf, 4), 0);
  for (auto op : std::vector<std::function<void()>>{
           [&] { in.read(buf, 1); }, [&] { in.tell(); }, [&] { in.seekSet(0); },
           [&] { in.seekCur(0); }, [&] { in.seekEnd(0); }}) {
    e = thrownBy(op);
    EXPECT_STREQ(e.what(), "file not opened");
    EXPECT_EQ(e.position, -1);
  }

  FileOutputStream out;
  for (auto op : std::vector<std::function<void()>>{
           [&] { out.write(buf, 1); }, [&] { out.tell(); }, [&] { out.seekSet(0); },
           [&] { out.seekEnd(0); }}) {
    e = thrownBy(op);
    EXPECT_STREQ(e.what(), "file not opened");
  }
  // Opened with mode rb, so the write below fails in the file layer rather than as unopened.
  ASSERT_TRUE(out.open(path.c_str(), "rb"));  // a stream that cannot be written
  e = thrownBy([&] { out.write(buf, -2); });
  EXPECT_STREQ(e.what(), "negative size in write()");
  e = thrownBy([&] { out.write(buf, 4); });
  EXPECT_STREQ(e.what(), "error writing file");
}

TEST(Streams, OpenReportsSuccessAndReplacesTheOpenFile) {
  const std::string a = tempPath("streams_a.bin"), b = tempPath("streams_b.bin");
  writeBytes(a, {'a'});
  writeBytes(b, {'b'});
  FileInputStream in;
  EXPECT_FALSE(in.open(tempPath("does_not_exist.bin").c_str()));
  EXPECT_FALSE(in.isOpen());
  ASSERT_TRUE(in.open(a.c_str()));
  ASSERT_TRUE(in.open(b.c_str()));
  char c = 0;
  in.read(&c, 1);
  EXPECT_EQ(c, 'b');
  EXPECT_FALSE(in.open(nullptr));
  // Opening b after a replaces the open file, and a failed open leaves the stream closed.
  EXPECT_FALSE(in.isOpen());  // a failed open still closes the old file
}

TEST(StreamIOException, MessageIsTruncatedTo511Characters) {
  std::string longText(1000, 'x');
  // A 1000-character message comes back as its first 511 characters.
  StreamIOException e(longText.c_str(), 7);
  EXPECT_EQ(strlen(e.what()), 511u);
  EXPECT_EQ(e.position, 7);
}

namespace {

std::vector<uint8_t> tgaHeader(int type, int bits, int w, int h) {
  // Only the image type (byte 2), the little-endian width and height (bytes 12 to 15) and the bits
  // per pixel (byte 16) are set; the rest stays zero.
  std::vector<uint8_t> hdr(TGA_HEADER_SIZE, 0);
  hdr[2] = (uint8_t)type;
  hdr[12] = (uint8_t)(w & 255);
  hdr[13] = (uint8_t)(w >> 8);
  hdr[14] = (uint8_t)(h & 255);
  hdr[15] = (uint8_t)(h >> 8);
  hdr[16] = (uint8_t)bits;
  return hdr;
}

std::vector<uint8_t> tgaFile(int type, int bits, int w, int h, int pixelBytes) {
  std::vector<uint8_t> f = tgaHeader(type, bits, w, h);
  // Pixel bytes count up from 0, so each 32-bit pixel's value is predictable.
  for (int i = 0; i < pixelBytes; i++) f.push_back((uint8_t)i);
  return f;
}

}  // namespace

TEST(Tga, ReadsUncompressed32BitPixelsInFileOrder) {
  const std::string path = tempPath("ok.tga");
  writeBytes(path, tgaFile(2, 32, 3, 2, 3 * 2 * 4));
  FileInputStream in;
  ASSERT_TRUE(in.open(path.c_str()));
  int w = 0, h = 0;
  dynArray<uint32_t> px;
  readTga(in, w, h, px);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  ASSERT_EQ(px.count(), 6);
  // Bytes B, G, R, A of the file land in one little-endian word unchanged.
  EXPECT_EQ(px[0], 0x03020100u);
  EXPECT_EQ(px[5], 0x17161514u);

  // The loader reports success and the same pixels.
  dynArray<uint32_t> px2;
  int w2 = 0, h2 = 0;
  EXPECT_TRUE(loadTgaFile(path.c_str(), w2, h2, px2));
  EXPECT_EQ(w2 * h2, 6);
  EXPECT_EQ(px2[5], px[5]);
}

TEST(Tga, RejectsWhatItCannotRead) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Only type 2 at 32 bits passes the format check. The huge claim has just 16 pixel bytes, so the
  // read fails on the missing data.
  const Case cases[] = {
      {"24-bit", tgaFile(2, 24, 2, 2, 12), "unsupported TGA format"},
      {"RLE 32-bit", tgaFile(10, 32, 2, 2, 16), "unsupported TGA format"},
      {"colour-mapped", tgaFile(1, 32, 2, 2, 16), "unsupported TGA format"},
      {"zero width", tgaFile(2, 32, 0, 4, 16), "zero-sized TGA image"},
      {"zero height", tgaFile(2, 32, 4, 0, 16), "zero-sized TGA image"},
      {"truncated pixels", tgaFile(2, 32, 4, 4, 60), "error reading file"},
      {"truncated header", {0, 0, 2, 0, 0}, "error reading file"},
      {"empty file", {}, "error reading file"},
      // A damaged header claiming 65535 x 65535 pixels must not allocate 16 GiB.
      {"huge claim", tgaFile(2, 32, 65535, 65535, 16), "error reading file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempPath("bad.tga");
    writeBytes(path, c.bytes);
    FileInputStream in;
    ASSERT_TRUE(in.open(path.c_str()));
    int w = -1, h = -1;
    dynArray<uint32_t> px;
    StreamIOException e = thrownBy([&] { readTga(in, w, h, px); });
    EXPECT_STREQ(e.what(), c.message);
    EXPECT_GE(e.position, 0);
    EXPECT_EQ(w, -1);  // outputs untouched on failure
    // The same file makes loadTgaFile return false instead of throwing.
    EXPECT_FALSE(loadTgaFile(path.c_str(), w, h, px));
  }
  int w, h;
  dynArray<uint32_t> px;
  EXPECT_FALSE(loadTgaFile(tempPath("missing.tga").c_str(), w, h, px));
}

TEST(Tga, LoaderResolvesNamesThroughTheInstalledResolver) {
  // Static so the capture-less lambda can reach it.
  static std::string dir;
  dir = ::testing::TempDir();
  writeBytes(dir + "resolved.tga", tgaFile(2, 32, 1, 1, 4));
  setPathResolver([](const char* name, char* out, int outSize) {
    int n = snprintf(out, (size_t)outSize, "%s%s", dir.c_str(), name);
    // Fails when snprintf errs or the joined path does not fit.
    return n >= 0 && n < outSize;
  });
  int w = 0, h = 0;
  dynArray<uint32_t> px;
  EXPECT_TRUE(loadTgaFile("resolved.tga", w, h, px));
  EXPECT_EQ(w, 1);
  // Cleared so that later tests open names unchanged.
  setPathResolver(nullptr);
}
