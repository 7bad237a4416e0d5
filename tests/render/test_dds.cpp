// The DDS loader: our own texture files, files written by ImageMagick, mip
// chains, and the files it must refuse.
#include <cstdlib>
#include <cstring>

#include "render_test_util.h"

using ::testing::HasSubstr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

// Writes v little-endian at byte offset at, so 124 becomes 7C 00 00 00. It indexes rather than
// appends, so the vector must already hold at + 4 bytes.
void put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) (*b)[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Offsets of header fields in the file (magic included).
enum : size_t {
  // Offsets count the 4-byte "DDS " magic, so each field sits 4 bytes past its place in the
  // 124-byte header that follows the magic.
  OFS_SIZE = 4, OFS_FLAGS = 8, OFS_HEIGHT = 12, OFS_WIDTH = 16, OFS_PITCH = 20, OFS_MIPS = 28,
  OFS_PF_SIZE = 76, OFS_PF_FLAGS = 80, OFS_FOURCC = 84, OFS_BITS = 88, OFS_RMASK = 92, OFS_GMASK = 96,
  OFS_BMASK = 100, OFS_AMASK = 104, OFS_CAPS = 108, OFS_CAPS2 = 112
};

// Builds the 128-byte prefix with magic, header size, flags, dimensions, mip count, pixel-format
// size and caps set. The pixel-format fields are left zero for dxt1Header or rgbHeader to fill,
// and the texel data is appended by the caller.
std::vector<uint8_t> header(int w, int h, int mips) {
  std::vector<uint8_t> b(128, 0);
  memcpy(b.data(), "DDS ", 4);
  put32(&b, OFS_SIZE, 124);
  // Every generated file carries these same flags; the refusal cases overwrite them to show which
  // bits the loader insists on.
  put32(&b, OFS_FLAGS, 0x1007 | 0x20000);
  put32(&b, OFS_HEIGHT, uint32_t(h));
  put32(&b, OFS_WIDTH, uint32_t(w));
  put32(&b, OFS_MIPS, uint32_t(mips));
  put32(&b, OFS_PF_SIZE, 32);
  // Extra caps bits are set only for a chain of more than one level, so a one-level file carries
  // just 0x1000.
  put32(&b, OFS_CAPS, 0x1000 | (mips > 1 ? 0x400008 : 0));
  return b;
}

std::vector<uint8_t> dxt1Header(int w, int h, int mips) {
  std::vector<uint8_t> b = header(w, h, mips);
  put32(&b, OFS_PF_FLAGS, 0x4);
  memcpy(&b[OFS_FOURCC], "DXT1", 4);
  return b;
}

// The masks put blue in byte 0, green in byte 1 and red in byte 2 of the little-endian word, the
// same layout as the 0xAARRGGBB readback. The alpha flag bit and mask are set only when alpha is
// asked for.
std::vector<uint8_t> rgbHeader(int w, int h, int mips, bool alpha) {
  std::vector<uint8_t> b = header(w, h, mips);
  put32(&b, OFS_PF_FLAGS, 0x40 | (alpha ? 0x1 : 0));
  put32(&b, OFS_BITS, 32);
  put32(&b, OFS_RMASK, 0x00FF0000);
  put32(&b, OFS_GMASK, 0x0000FF00);
  put32(&b, OFS_BMASK, 0x000000FF);
  put32(&b, OFS_AMASK, alpha ? 0xFF000000 : 0);
  return b;
}

// A DXT1 block of one 5:6:5 colour.
void appendSolidBlock(std::vector<uint8_t>* b, uint16_t c565) {
  // Both endpoints are c565, stored little-endian, and every 2-bit index is 0, so all 16 texels
  // decode to endpoint 0 whichever DXT1 mode equal endpoints select.
  const uint8_t block[8] = {uint8_t(c565), uint8_t(c565 >> 8), uint8_t(c565), uint8_t(c565 >> 8), 0, 0, 0, 0};
  b->insert(b->end(), block, block + 8);
}

// Widens each channel by repeating its top bits in the new low bits, so 31 maps to 255 and 0 to 0.
// For example, 0x8410 gives r 16→132, g 32→130 and b 16→132; alpha is always FF.
uint32_t expand565(uint16_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  r = r << 3 | r >> 2;
  g = g << 2 | g >> 4;
  b = b << 3 | b >> 2;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// Compares all four bytes separately, alpha included, so 0xFF7F0000 and 0xFF800000 pass at
// tolerance 1.
bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
  return true;
}

// The name is appended straight to TempDir, which ends in a path separator.
std::string tempFile(const char* name) { return ::testing::TempDir() + "rtest_dds_" + name; }

std::string writeTemp(const char* name, const std::vector<uint8_t>& bytes) {
  std::string path = tempFile(name);
  writeBytes(path, bytes);
  return path;
}

// Writes a 32 x 32 picture of four quadrants (red, green / blue, white) with
// ImageMagick; alpha 50 % when asked.
std::string imageMagickDds(const char* name, const char* compression, bool alpha) {
  // Two 16x16 swatches are joined side by side, and a second row is stacked below, giving 32 x 32
  // with red top-left, lime top-right, blue bottom-left and white bottom-right.
  std::string path = tempFile(name);
  std::string cmd = "convert -size 16x16 xc:red xc:lime +append \\( xc:blue xc:white +append \\) -append ";
  if (alpha) cmd += "-alpha on -channel A -evaluate set 50% +channel ";
  // The path is single-quoted for the shell.
  cmd += std::string("-define dds:compression=") + compression + " '" + path + "'";
  // This is an EXPECT, so a failed convert still returns the path, and the load that follows fails
  // as well.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return path;
}

}  // namespace

// Loads by bare name; the captured log shows the loader resolving it against appPath.
TEST_F(RenderTest, OurDetailAndFoamTexturesLoadWithFullChains) {
  for (const char* file : {"detail.dds", "foam.dds"}) {
    CaptureStdout();
    TextureHandle t = load_dds_texture(file);
    EXPECT_EQ(GetCapturedStdout(), "loaded DDS texture '" + appPath(file) + "'\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->format, D3DFMT_A8R8G8B8) << file;
    EXPECT_EQ(t->pool, D3DPOOL_MANAGED);
    // Ten levels from 512 is the full chain down to 1 x 1.
    EXPECT_EQ(t->allocLevels, 10) << file;
    EXPECT_EQ(t->allocWidth, 512);
    // The last level is the average of the picture.
    uint32_t last = readTexture(t, 9)[0];
    // Only detail.dds has a known colour: the green byte must lie between 96 and 160, and red must
    // equal green.
    if (strcmp(file, "detail.dds") == 0) {
      int grey = int((last >> 8) & 255);
      EXPECT_TRUE(grey > 96 && grey < 160) << "detail is grey around the middle, got " << grey;
      EXPECT_EQ((last >> 16) & 255, (last >> 8) & 255) << "grey";
    }
  }
}

TEST_F(RenderTest, ImageMagickDdsFilesLoadWithTheirMipsAndPixels) {
  struct Case {
    const char* name;
    const char* compression;
    bool alpha;
    D3DFORMAT format;
    int alphaValue;
  };
  // DXT1 has no alpha, so it reads back 255; the other two keep ImageMagick's 50 %, which reads
  // back as 128.
  const Case cases[] = {{"im_dxt1.dds", "dxt1", false, D3DFMT_DXT1, 255},
                        {"im_dxt5.dds", "dxt5", true, D3DFMT_DXT5, 128},
                        {"im_none.dds", "none", true, D3DFMT_A8R8G8B8, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureHandle t = load_dds_texture(imageMagickDds(c.name, c.compression, c.alpha).c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->format, c.format);
    // 32 x 32 gives the six levels 32, 16, 8, 4, 2 and 1.
    EXPECT_EQ(t->allocLevels, 6);
    uint32_t a = uint32_t(c.alphaValue) << 24;
    std::vector<uint32_t> px = readTexture(t);
    // With a width of 32, px[31] ends row 0, px[31 * 32] starts the last row, and px[32 * 32 - 1]
    // is the last texel.
    EXPECT_TRUE(near(px[0], a | 0xFF0000, 1)) << std::hex << px[0];             // top-left red
    EXPECT_TRUE(near(px[31], a | 0x00FF00, 1)) << std::hex << px[31];           // top-right green
    EXPECT_TRUE(near(px[31 * 32], a | 0x0000FF, 1)) << std::hex << px[31 * 32];  // bottom-left blue
    EXPECT_TRUE(near(px[32 * 32 - 1], a | 0xFFFFFF, 1)) << std::hex << px.back();
    // Level 1 is 16 x 16. Its first texel comes from the all-red top-left quadrant, so it stays
    // red.
    EXPECT_TRUE(near(readTexture(t, 1)[0], a | 0xFF0000, 1));
    release_texture(t);
  }
}

TEST_F(RenderTest, Dxt1FullChainOf512FillsTenLevels) {
  // Each level gets its own colour, so a level read from the wrong file offset shows the wrong
  // colour.
  const uint16_t colors[10] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F, 0xFFFF, 0x8410, 0x4208, 0xFC00};
  std::vector<uint8_t> file = dxt1Header(512, 512, 10);
  int w = 512, blocksTotal = 0;
  std::vector<int> blocksPerLevel;
  for (int level = 0; level < 10; level++, w = w > 1 ? w / 2 : 1) {
    // Block counts round up, so the 4-, 2- and 1-wide levels each take one 4 x 4 block. For
    // example, 512 wide gives 128 x 128 = 16384 blocks.
    int blocks = ((w + 3) / 4) * ((w + 3) / 4);
    blocksPerLevel.push_back(blocks);
    blocksTotal += blocks;
    for (int i = 0; i < blocks; i++) appendSolidBlock(&file, colors[level]);
  }
  EXPECT_EQ(blocksPerLevel[7], 1);
  EXPECT_EQ(blocksPerLevel[8], 1);
  EXPECT_EQ(blocksPerLevel[9], 1);
  // 8 bytes per DXT1 block follow the 128-byte prefix. The blocks total 21847 here, so the file is
  // 174904 bytes.
  EXPECT_EQ(file.size(), size_t(128 + blocksTotal * 8));
  TextureHandle t = load_dds_texture(writeTemp("chain512.dds", file).c_str());
  ASSERT_EQ(t->allocLevels, 10);
  for (int level = 0; level < 10; level++) {
    std::vector<uint32_t> px = readTexture(t, level);
    // Checking both the first and the last texel catches a level whose data start or length is
    // off.
    EXPECT_TRUE(near(px[0], expand565(colors[level]), 1)) << "level " << level << std::hex << " " << px[0];
    EXPECT_TRUE(near(px.back(), expand565(colors[level]), 1)) << "level " << level;
  }
}

TEST_F(RenderTest, UncompressedDdsRowsAndOpaqueFormat) {
  // 2 x 2 with one further level; without the alpha flag the file's alpha
  // byte is ignored.
  for (bool alpha : {true, false}) {
    std::vector<uint8_t> file = rgbHeader(2, 2, 2, alpha);
    // Four pixels for the 2 x 2 level 0 and one for the 1 x 1 level 1. The alpha bytes differ per
    // pixel, so row, pixel or byte order mistakes all show.
    const uint32_t px[5] = {0x10FF0000, 0x2000FF00, 0x300000FF, 0x40FFFFFF, 0x50123456};
    for (uint32_t p : px)
      for (int i = 0; i < 4; i++) file.push_back(uint8_t(p >> (8 * i)));
    TextureHandle t = load_dds_texture(writeTemp(alpha ? "argb.dds" : "xrgb.dds", file).c_str());
    // The alpha flag alone chooses between the A8 and X8 formats.
    EXPECT_EQ(t->format, alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
    std::vector<uint32_t> level0 = readTexture(t, 0);
    std::vector<uint32_t> level1 = readTexture(t, 1);
    if (alpha) {
      // An exact match including alpha, in file order, shows that rows are kept top-down.
      EXPECT_EQ(level0, std::vector<uint32_t>(px, px + 4));
      EXPECT_EQ(level1[0], px[4]);
    } else {
      // GL keeps the byte; the shaders see alpha 1 through the swizzle. The
      // colour bytes must match either way.
      for (int i = 0; i < 4; i++) EXPECT_EQ(level0[i] & 0xFFFFFF, px[i] & 0xFFFFFF);
    }
  }
}

namespace {

struct Refusal {
  const char* name;
  // Only capture-less lambdas convert to this plain function pointer, as the table below uses.
  void (*mutate)(std::vector<uint8_t>* file);
};

// 8 x 8 at one level is 2 x 2 blocks, so exactly 32 bytes of data follow the header; dropping one
// byte makes it short.
std::vector<uint8_t> goodDxt1() {
  std::vector<uint8_t> f = dxt1Header(8, 8, 1);
  for (int i = 0; i < 4; i++) appendSolidBlock(&f, 0xF800);
  return f;
}

// Each case changes one thing in goodDxt1, except the last three, which replace the file with an 8
// x 8 uncompressed one padded with zero pixels.
const Refusal REFUSALS[] = {
    {"cube", [](std::vector<uint8_t>* f) { put32(f, OFS_CAPS2, 0x200 | 0xFC00); }},
    {"volume", [](std::vector<uint8_t>* f) { put32(f, OFS_CAPS2, 0x200000); }},
    {"magic", [](std::vector<uint8_t>* f) { (*f)[0] = 'X'; }},
    {"header_size", [](std::vector<uint8_t>* f) { put32(f, OFS_SIZE, 123); }},
    {"pf_size", [](std::vector<uint8_t>* f) { put32(f, OFS_PF_SIZE, 0); }},
    {"no_width_flag", [](std::vector<uint8_t>* f) { put32(f, OFS_FLAGS, 0x1003); }},
    {"pitch_and_linear", [](std::vector<uint8_t>* f) { put32(f, OFS_FLAGS, 0x1007 | 0x8 | 0x80000); }},
    {"no_texture_cap", [](std::vector<uint8_t>* f) { put32(f, OFS_CAPS, 0); }},
    {"dxt2", [](std::vector<uint8_t>* f) { memcpy(&(*f)[OFS_FOURCC], "DXT2", 4); }},
    {"truncated", [](std::vector<uint8_t>* f) { f->pop_back(); }},
    {"header_only", [](std::vector<uint8_t>* f) { f->erase(f->begin() + 100, f->end()); }},
    {"huge_size", [](std::vector<uint8_t>* f) { put32(f, OFS_WIDTH, 0x40000000); }},
    {"zero_width", [](std::vector<uint8_t>* f) { put32(f, OFS_WIDTH, 0); }},
    {"rgb24", [](std::vector<uint8_t>* f) {
       *f = rgbHeader(8, 8, 1, false);
       // Only the bit count changes; the masks and the 32-bit data size stay.
       put32(f, OFS_BITS, 24);
       f->resize(f->size() + 8 * 8 * 4);
     }},
    {"bgr_masks", [](std::vector<uint8_t>* f) {
       *f = rgbHeader(8, 8, 1, false);
       // Red and blue masks swap places, leaving a legal but different byte order.
       put32(f, OFS_RMASK, 0x000000FF);
       put32(f, OFS_BMASK, 0x00FF0000);
       f->resize(f->size() + 8 * 8 * 4);
     }},
    {"alpha_mask", [](std::vector<uint8_t>* f) {
       *f = rgbHeader(8, 8, 1, true);
       // An alpha mask of four bits with the alpha flag still set.
       put32(f, OFS_AMASK, 0x0F000000);
       f->resize(f->size() + 8 * 8 * 4);
     }},
};

}  // namespace

TEST_F(RenderTest, UnacceptableDdsFilesAreFatal) {
  // The unchanged file loads, so each refusal below is the mutation's doing.
  ASSERT_NE(load_dds_texture(writeTemp("good.dds", goodDxt1()).c_str()), nullptr);
  for (const Refusal& r : REFUSALS) {
    std::vector<uint8_t> file = goodDxt1();
    r.mutate(&file);
    // Each case gets its own file name, so the expected message pins down which file failed.
    std::string path = writeTemp((std::string(r.name) + ".dds").c_str(), file);
    // Exit code 100 and the message are matched in the death-test child. The fixture's threadsafe
    // style re-runs the binary for it.
    EXPECT_EXIT(load_dds_texture(path.c_str()), ::testing::ExitedWithCode(100),
                "Texture '" + path + "' is not a DDS")
        << r.name;
  }
}

// A header asking for more levels than its size has (8 x 8 has 4) names the
// fault; so does a count that is negative as a signed number. Enough data
// follows that the count, not a short file, is what is wrong.
TEST_F(RenderTest, ImpossibleMipCountsAreFatalWithTheirOwnMessage) {
  // 8 x 8 has the four levels 8, 4, 2 and 1. So 5 is one too many, 32 far too many, and 0xFFFFFFFF
  // is -1 as a signed number.
  for (uint32_t mips : {5u, 32u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> file = dxt1Header(8, 8, 4);
    // 64 blocks (512 bytes) are far more than the 7 a full chain needs.
    for (int i = 0; i < 64; i++) appendSolidBlock(&file, 0xF800);
    put32(&file, OFS_MIPS, mips);
    // std::to_string of a uint32_t prints the unsigned decimal, such as 4294967295, which the
    // message must echo.
    std::string path = writeTemp(("mips" + std::to_string(mips) + ".dds").c_str(), file);
    // The parentheses are escaped because the death-test matcher is a regular expression.
    EXPECT_EXIT(load_dds_texture(path.c_str()), ::testing::ExitedWithCode(100),
                "Texture '" + path + "' has an invalid mip count \\(" + std::to_string(mips) + "\\)")
        << mips;
  }
  // The full chain and a count of 0 (one level) still load.
  for (uint32_t mips : {4u, 0u}) {
    std::vector<uint8_t> file = dxt1Header(8, 8, 4);
    // 7 blocks are exactly 4 + 1 + 1 + 1; with a count of 0, the three blocks after level 0 are
    // simply trailing data.
    for (int i = 0; i < 7; i++) appendSolidBlock(&file, 0xF800);
    put32(&file, OFS_MIPS, mips);
    EXPECT_NE(load_dds_texture(writeTemp("mips_ok.dds", file).c_str()), nullptr) << mips;
  }
}

TEST_F(RenderTest, ImageMagick24BitDdsIsRefused) {
  // Compression "none" without alpha, refused with the same message as the structural cases.
  std::string path = imageMagickDds("im_rgb24.dds", "none", false);
  EXPECT_EXIT(load_dds_texture(path.c_str()), ::testing::ExitedWithCode(100), "Texture '" + path + "' is not a DDS");
}

TEST_F(RenderTest, MissingDdsFileIsFatalWithTheResolvedPath) {
  // The message names the path after appPath resolution, not the bare name passed in.
  EXPECT_EXIT(load_dds_texture("no_such_texture.dds"), ::testing::ExitedWithCode(100),
              "Error loading file '" + appPath("no_such_texture.dds") + "'");
}
