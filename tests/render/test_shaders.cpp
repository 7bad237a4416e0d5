// The shader cache: file names, variants, the names block, constants as
// device state, alpha test and colour write, and the fatal failures.
#include <cstdio>
#include <cstring>

#include "render_test_util.h"

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(ShaderCacheName, DefinesBecomeSuffixes) {
  struct Case {
    const char* name;
    const char* defines;
    const char* expected;
  };
  const Case cases[] = {
      {"land.sh", "INST\0", "cache/land.sh@INST.cache"},
      {"mlaa_combine.sh", nullptr, "cache/mlaa_combine.sh.cache"},
      {"mlaa_search.sh", "\0", "cache/mlaa_search.sh.cache"},
      {"mlaa_search.sh", "FIRST\0", "cache/mlaa_search.sh@FIRST.cache"},
      {"x.sh", "A-B\0", "cache/x.sh@A_B.cache"},
      {"x.sh", "A\0B.c d\0", "cache/x.sh@A@B_c_d.cache"},
      {"name-with-hyphen.sh", "Z9\0", "cache/name-with-hyphen.sh@Z9.cache"},  // the name stays as it is
  };
  for (const Case& c : cases) {
    char path[300];
    shader_cache_name(path, sizeof path, c.name, c.defines);
    EXPECT_STREQ(path, c.expected);
  }
}

namespace {

// Draws the const test shader over the whole scene and returns the colour.
uint32_t drawConst(ShaderHandle s) {
  set_scene_target();
  clear_all(0xFF000000);
  set_shader(s);
  draw_fullscreen_quad();
  return readScene()[TEST_W * (TEST_H / 2) + TEST_W / 2];
}

const float RED[4] = {1, 0, 0, 1}, GREEN[4] = {0, 1, 0, 1}, BLUE[4] = {0, 0, 1, 1};

// Copies a built cache file, letting the test change its bytes.
std::string copyCache(const char* from, const char* to, void (*edit)(std::vector<uint8_t>*)) {
  std::vector<uint8_t> bytes = readBytes(appPath(from));
  EXPECT_GT(bytes.size(), 16u) << from;
  if (edit) edit(&bytes);
  std::string path = appPath(to);
  writeBytes(path, bytes);
  return path;
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Replaces the names block of a cache file.
void setNames(std::vector<uint8_t>* b, const std::vector<uint8_t>& names) {
  uint32_t n = u32(*b, 4);
  b->erase(b->begin() + 16, b->begin() + 16 + n);
  b->insert(b->begin() + 16, names.begin(), names.end());
  for (int i = 0; i < 4; i++) (*b)[4 + size_t(i)] = uint8_t(names.size() >> (8 * i));
}

}  // namespace

TEST_F(RenderTest, VariantsAreSeparateEntriesFromSeparateFiles) {
  set_ps_constants(0, RED, 1);
  set_ps_constants(1, GREEN, 1);
  set_ps_constants(2, BLUE, 1);
  CaptureStdout();
  ShaderHandle plain = load_shader("rtest_const.sh", nullptr);
  ShaderHandle first = load_shader("rtest_const.sh", "FIRST\0");
  ShaderHandle final = load_shader("rtest_const.sh", "FINAL\0");
  EXPECT_EQ(GetCapturedStdout(),
            "loaded shader 'rtest_const.sh' from cache\n"
            "loaded shader 'rtest_const.sh' from cache\n"
            "loaded shader 'rtest_const.sh' from cache\n");
  EXPECT_TRUE(plain != first && first != final && plain != final);
  EXPECT_EQ(shader_count(), 3);
  // The constants were set before the shaders existed: registers are device
  // state, and each variant reads its own register.
  EXPECT_EQ(drawConst(plain), 0xFFFF0000u);
  EXPECT_EQ(drawConst(first), 0xFF00FF00u);
  EXPECT_EQ(drawConst(final), 0xFF0000FFu);
  set_ps_constants(0, BLUE, 1);
  EXPECT_EQ(drawConst(plain), 0xFF0000FFu);
  // The names block of our tool holds the source name and the defines.
  ASSERT_EQ(first->names.count(), 2);
  EXPECT_STREQ(first->names[0].text, "rtest_const.sh");
  EXPECT_STREQ(first->names[1].text, "FIRST");
  EXPECT_EQ(memcmp(first->defines, "FIRST\0", 7), 0);
}

TEST_F(RenderTest, ReleasedShaderFreesItsEntry) {
  ShaderHandle a = load_shader("rtest_const.sh", nullptr);
  ShaderHandle b = load_shader("rtest_proj.sh", nullptr);
  release_shader(a);
  EXPECT_TRUE(a->empty());
  EXPECT_EQ(a->names.count(), 0);
  EXPECT_EQ(shader_count(), 1);
  release_shader(nullptr);
  EXPECT_EQ(load_shader("rtest_const.sh", "FINAL\0"), a);  // first free entry
  EXPECT_NE(b->program, 0u);
}

TEST_F(RenderTest, AlphaTestAndColorWriteMask) {
  ShaderHandle s = load_shader("rtest_const.sh", nullptr);
  struct Case {
    float alpha;
    int reference;
    bool drawn;
  };
  // Pass when alpha x 255 >= reference; a reference below 1 turns the test off.
  const Case cases[] = {{0.4f, 128, false}, {0.6f, 128, true}, {0.0f, 0, true}, {128 / 255.0f, 128, true},
                        {127 / 255.0f, 128, false}};
  for (const Case& c : cases) {
    const float color[4] = {1, 1, 1, c.alpha};
    set_ps_constants(0, color, 1);
    set_alpha_test(c.reference);
    uint32_t px = drawConst(s);
    EXPECT_EQ((px & 0xFFFFFF) != 0, c.drawn) << c.alpha << " ref " << c.reference;
  }
  set_alpha_test(0);
  // Only blue and alpha written: red and green keep the clear colour.
  set_ps_constants(0, RED, 1);
  set_scene_target();
  clear_all(0xFF00FF00);
  set_color_write(4 | 8);
  draw_fullscreen_quad();
  set_color_write(15);
  EXPECT_EQ(readScene()[0], 0xFF00FF00u);
  // The clear ignores the mask, as a full clear must.
  set_color_write(4);
  clear_all(0xFF123456);
  set_color_write(15);
  EXPECT_EQ(readScene()[0], 0xFF123456u);
}

TEST_F(RenderTest, EmptyNamesBlockStillLoads) {
  copyCache("cache/rtest_const.sh.cache", "cache/rtest_tmp_nonames.sh.cache",
            [](std::vector<uint8_t>* b) { setNames(b, {0, 'x', 0}); });
  copyCache("cache/rtest_const.sh.cache", "cache/rtest_tmp_unended.sh.cache",
            [](std::vector<uint8_t>* b) { setNames(b, {'a', 0, 'b', 'c'}); });
  ShaderHandle none = load_shader("rtest_tmp_nonames.sh", nullptr);
  EXPECT_EQ(none->names.count(), 0);
  // The end of the block ends the last text.
  ShaderHandle unended = load_shader("rtest_tmp_unended.sh", nullptr);
  ASSERT_EQ(unended->names.count(), 2);
  EXPECT_STREQ(unended->names[1].text, "bc");
  set_ps_constants(0, GREEN, 1);
  EXPECT_EQ(drawConst(none), 0xFF00FF00u);
  remove(appPath("cache/rtest_tmp_nonames.sh.cache").c_str());
  remove(appPath("cache/rtest_tmp_unended.sh.cache").c_str());
}

TEST_F(RenderTest, UnloadableShadersAreFatal) {
  struct Case {
    const char* file;  // written into cache/, or null for a missing file
    void (*edit)(std::vector<uint8_t>*);
    const char* name;
  };
  const Case cases[] = {
      {nullptr, nullptr, "rtest_missing.sh"},
      {"cache/rtest_tmp_magic.sh.cache", [](std::vector<uint8_t>* b) { (*b)[0] ^= 1; }, "rtest_tmp_magic.sh"},
      {"cache/rtest_tmp_short.sh.cache", [](std::vector<uint8_t>* b) { b->erase(b->end() - 5, b->end()); },
       "rtest_tmp_short.sh"},
      {"cache/rtest_tmp_hugen.sh.cache", [](std::vector<uint8_t>* b) { (*b)[7] = 0x7F; }, "rtest_tmp_hugen.sh"},
      {"cache/rtest_tmp_badcode.sh.cache",
       [](std::vector<uint8_t>* b) {
         uint32_t n = u32(*b, 4);
         memcpy(&(*b)[16 + n], "#version 9", 10);
       },
       "rtest_tmp_badcode.sh"},
      // Each section is valid GLSL, but of the other stage: the driver must
      // never see it (linking such a pair has crashed it).
      {"cache/rtest_tmp_swapped.sh.cache",
       [](std::vector<uint8_t>* b) {
         const uint32_t n = u32(*b, 4), v = u32(*b, 8), p = u32(*b, 12);
         std::vector<uint8_t> vs(b->begin() + 16 + n, b->begin() + 16 + n + v);
         std::vector<uint8_t> ps(b->begin() + 16 + n + v, b->begin() + 16 + n + v + p);
         b->resize(16 + n);
         b->insert(b->end(), ps.begin(), ps.end());
         b->insert(b->end(), vs.begin(), vs.end());
         for (int i = 0; i < 4; i++) {
           (*b)[8 + size_t(i)] = uint8_t(p >> (8 * i));
           (*b)[12 + size_t(i)] = uint8_t(v >> (8 * i));
         }
       },
       "rtest_tmp_swapped.sh"},
      // A name longer than the shader table holds.
      {"cache/rtest_tmp_longname.sh.cache",
       [](std::vector<uint8_t>* b) {
         std::vector<uint8_t> names(300, 'n');
         names.push_back(0);
         setNames(b, names);
       },
       "rtest_tmp_longname.sh"},
  };
  for (const Case& c : cases) {
    if (c.file) copyCache("cache/rtest_const.sh.cache", c.file, c.edit);
    EXPECT_EXIT(load_shader(c.name, nullptr), ::testing::ExitedWithCode(100),
                std::string("can't create shader from cache for '") + c.name + "'")
        << c.name;
    if (c.file) remove(appPath(c.file).c_str());
  }
}

TEST_F(RenderTest, TheSixtyFifthShaderIsFatal) {
  for (int i = 0; i < MAX_SHADERS; i++) ASSERT_NE(load_shader("rtest_const.sh", nullptr), nullptr);
  EXPECT_EXIT(load_shader("rtest_const.sh", nullptr), ::testing::ExitedWithCode(100), "reached maximum shader count!");
}

TEST_F(RenderTest, OverlongNamesAndDefineListsFailTheAssertion) {
  std::string longName(260, 'a');
  EXPECT_EXIT(load_shader(longName.c_str(), nullptr), ::testing::ExitedWithCode(100), "failed ASSERT\\(l<BS\\)");
  std::vector<char> defines(600, 'D');
  defines[511] = 0;
  defines[512] = 0;
  EXPECT_EXIT(load_shader("rtest_const.sh", defines.data()), ::testing::ExitedWithCode(100), "failed ASSERT\\(l<BS\\)");
}
