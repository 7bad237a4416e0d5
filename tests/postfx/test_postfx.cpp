// The post-effect chain's passes without a device: a recorder stands behind
// the chain and keeps, for every quad, the target, shader, textures,
// addressing, constants and colour-write mask in force when it was drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "postEffects.h"
#include "render/d3d_misc.h"
#include "render/d3d_shaders.h"

namespace {

constexpr int W = 640, H = 360;
constexpr int BACK_BUFFER = -1;
constexpr int NONE = -2;

struct Quad {
  int target;  // texture index or BACK_BUFFER
  int shader;  // PostFxShaderId
  int stage[3];
  int address[3];
  float c16[4], c17[4], pc0[4];
  uint32_t colorWrite;
  bool wireframe;
};

// Device state as the recorder sees it. Textures are numbered by their
// creation order: 0..3 the work textures (E, R, P, Q), SCENE the scene image.
constexpr int SCENE = 4;
struct Recorder {
  TextureEntry textures[6];
  ShaderEntry shaders[PFX_SHADER_COUNT];
  int texturesMade = 0, shadersLoaded = 0;
  int failTexture = -1;  // creation number that fails
  std::vector<std::string> log;  // progress texts, loads and releases
  std::vector<int> released;
  int target = NONE, shader = NONE, stage[3] = {NONE, NONE, NONE}, address[3] = {NONE, NONE, NONE};
  float vc[32][4] = {}, pc[4][4] = {};
  uint32_t colorWrite = COLOR_WRITE_ALL;
  bool wireframe = true;
  std::vector<Quad> quads;
  std::vector<size_t> clearsBeforeQuad;  // quads drawn before each clear
};
Recorder* g_rec = nullptr;

int textureIndex(TextureHandle t) { return t ? int(t - g_rec->textures) : NONE; }
int shaderIndex(ShaderHandle s) { return s ? int(s - g_rec->shaders) : NONE; }

const PostFxBackend RECORDER = {
    []() -> TextureHandle {
      const int n = g_rec->texturesMade++;
      return n == g_rec->failTexture ? nullptr : &g_rec->textures[n];
    },
    [](TextureHandle t) {
      g_rec->released.push_back(textureIndex(t));
    },
    [](const char* name, const char* defines) -> ShaderHandle {
      std::string entry = std::string("load ") + name;
      for (const char* d = defines; d && *d; d += strlen(d) + 1) entry += std::string(" ") + d;
      g_rec->log.push_back(entry);
      return &g_rec->shaders[g_rec->shadersLoaded++];
    },
    [](ShaderHandle s) { g_rec->log.push_back("release shader " + std::to_string(shaderIndex(s))); },
    [](const char* text) { g_rec->log.push_back(std::string("progress ") + text); },
    [](bool on) { g_rec->wireframe = on; },
    [](TextureHandle t) { g_rec->target = textureIndex(t); },
    []() { g_rec->target = BACK_BUFFER; },
    [](ShaderHandle s) { g_rec->shader = shaderIndex(s); },
    [](int stage, TextureHandle t) { g_rec->stage[stage] = textureIndex(t); },
    [](int stage, int mode) { g_rec->address[stage] = mode; },
    [](int first, const float* v, int count) { memcpy(g_rec->vc[first], v, sizeof(float) * 4 * count); },
    [](int first, const float* v, int count) { memcpy(g_rec->pc[first], v, sizeof(float) * 4 * count); },
    [](uint32_t argb) {
      EXPECT_EQ(argb, 0u);
      g_rec->clearsBeforeQuad.push_back(g_rec->quads.size());
    },
    [](uint32_t mask) { g_rec->colorWrite = mask; },
    []() {
      Quad q;
      q.target = g_rec->target;
      q.shader = g_rec->shader;
      for (int i = 0; i < 3; i++) q.stage[i] = g_rec->stage[i], q.address[i] = g_rec->address[i];
      memcpy(q.c16, g_rec->vc[16], sizeof(q.c16));
      memcpy(q.c17, g_rec->vc[17], sizeof(q.c17));
      memcpy(q.pc0, g_rec->pc[0], sizeof(q.pc0));
      q.colorWrite = g_rec->colorWrite;
      q.wireframe = g_rec->wireframe;
      g_rec->quads.push_back(q);
    },
    [](TextureHandle, int* w, int* h) {
      *w = W;
      *h = H;
    },
};

void expectVector(const float* got, float x, float y, float z, float w, const char* what, size_t quad) {
  EXPECT_FLOAT_EQ(got[0], x) << what << " of quad " << quad;
  EXPECT_FLOAT_EQ(got[1], y) << what << " of quad " << quad;
  EXPECT_FLOAT_EQ(got[2], z) << what << " of quad " << quad;
  EXPECT_FLOAT_EQ(got[3], w) << what << " of quad " << quad;
}

class PostFxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rec = &rec;
    setPostFxBackend(&RECORDER);
    initPostEffects();
    rec.log.clear();
    scene = &rec.textures[SCENE];
  }
  void TearDown() override {
    shutdownPostEffects();
    setPostFxBackend(nullptr);
    g_rec = nullptr;
  }
  // Draws one frame; returns its quads.
  std::vector<Quad> frame(bool antiAliasing, bool postEffect) {
    rec.quads.clear();
    rec.clearsBeforeQuad.clear();
    applyPostEffects(&scene, antiAliasing, postEffect);
    return rec.quads;
  }
  Recorder rec;
  TextureHandle scene = nullptr;
};

TEST(PostFxInit, MakesTheWorkTexturesAndLoadsTheShadersInOrder) {
  Recorder rec;
  g_rec = &rec;
  setPostFxBackend(&RECORDER);
  initPostEffects();
  const std::vector<std::string> expected = {
      "progress Creating post-effect textures", "progress Compiling post-effect shaders",
      "load postfx_art1.sh", "load postfx_main.sh", "load postfx_none.sh", "load mlaa_edge.sh",
      "load mlaa_rows.sh FIRST", "load mlaa_rows.sh", "load mlaa_cols.sh FIRST", "load mlaa_cols.sh",
      "load mlaa_cols.sh FINAL", "load mlaa_combine.sh"};
  EXPECT_EQ(rec.log, expected);
  EXPECT_EQ(rec.texturesMade, PFX_TEXTURE_COUNT);
  for (int i = 0; i < PFX_TEXTURE_COUNT; i++) EXPECT_EQ(postFxTexture(PostFxTextureId(i)), &rec.textures[i]);

  // Shutting down releases the ten shaders and the four textures once.
  rec.log.clear();
  shutdownPostEffects();
  shutdownPostEffects();
  EXPECT_EQ(rec.log.size(), size_t(PFX_SHADER_COUNT));
  EXPECT_EQ(rec.released, (std::vector<int>{0, 1, 2, 3}));
  setPostFxBackend(nullptr);
  g_rec = nullptr;
}

TEST(PostFxInitDeath, AMissingWorkTextureIsFatal) {
  for (int failing : {0, 3}) {
    Recorder rec;
    g_rec = &rec;
    rec.failTexture = failing;
    setPostFxBackend(&RECORDER);
    EXPECT_EXIT(initPostEffects(), ::testing::ExitedWithCode(100), "can't create textures for post-effect");
    setPostFxBackend(nullptr);
    g_rec = nullptr;
  }
}

TEST_F(PostFxTest, BothSwitchesOffDrawOneCopyIntoTheBackBuffer) {
  const std::vector<Quad> quads = frame(false, false);
  ASSERT_EQ(quads.size(), 1u);
  const Quad& q = quads[0];
  EXPECT_EQ(q.target, BACK_BUFFER);
  EXPECT_EQ(q.shader, PFX_NONE);
  EXPECT_EQ(q.stage[0], SCENE);
  EXPECT_EQ(q.address[0], TEX_ADDRESS_CLAMP);
  EXPECT_FALSE(q.wireframe);
  expectVector(q.c16, 0.5f, -0.5f, 0.5f / W + 0.5f, 0.5f / H + 0.5f, "c16", 0);
  EXPECT_EQ(scene, &rec.textures[SCENE]);
}

TEST_F(PostFxTest, TheLookDrawsIntoEThenTheBackBuffer) {
  const std::vector<Quad> quads = frame(false, true);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].target, PFX_TEX_E);
  EXPECT_EQ(quads[0].shader, PFX_ART1);
  EXPECT_EQ(quads[0].stage[0], SCENE);
  EXPECT_EQ(quads[1].target, BACK_BUFFER);
  EXPECT_EQ(quads[1].shader, PFX_MAIN);
  EXPECT_EQ(quads[1].stage[0], PFX_TEX_E);
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(quads[i].address[0], TEX_ADDRESS_CLAMP);
    expectVector(quads[i].c16, 0.5f, -0.5f, 0.5f / W + 0.5f, 0.5f / H + 0.5f, "c16", i);
    expectVector(quads[i].pc0, 1.0f / W, 1.0f / H, W, H, "pixel c0", i);
  }
}

// The anti-aliasing's passes (edges, 8 rows, 8 columns, blend) and the
// copy: 19 quads, with the textures numbered by creation: E 0, R 1, P 2,
// Q 3 at the start; the ping-pong moves P, Q and R around.
TEST_F(PostFxTest, AntiAliasingRunsItsPassesThroughTheWorkTextures) {
  const std::vector<Quad> quads = frame(true, false);
  ASSERT_EQ(quads.size(), 19u);
  struct Expected {
    int target, shader, stage0, stage1;
    uint32_t colorWrite;
  };
  const Expected passes[18] = {
      {0, PFX_MLAA_EDGE, SCENE, NONE, 15},
      // rows, d = 1 .. 128: R and P take turns
      {1, PFX_ROWS_FIRST, 0, NONE, 15}, {2, PFX_ROWS, 0, 1, 15}, {1, PFX_ROWS, 0, 2, 15}, {2, PFX_ROWS, 0, 1, 15},
      {1, PFX_ROWS, 0, 2, 15}, {2, PFX_ROWS, 0, 1, 15}, {1, PFX_ROWS, 0, 2, 15}, {2, PFX_ROWS, 0, 1, 15},
      // columns through R and Q; the last pass writes P (2) with blue and alpha only
      {1, PFX_COLS_FIRST, 0, 1, 15}, {3, PFX_COLS, 0, 1, 15}, {1, PFX_COLS, 0, 3, 15}, {3, PFX_COLS, 0, 1, 15},
      {1, PFX_COLS, 0, 3, 15}, {3, PFX_COLS, 0, 1, 15}, {1, PFX_COLS, 0, 3, 15}, {2, PFX_COLS_FINAL, 0, 1, 12},
      // blend into R
      {1, PFX_COMBINE, SCENE, 0, 15},
  };
  for (size_t i = 0; i < 18; i++) {
    const Quad& q = quads[i];
    const Expected& e = passes[i];
    EXPECT_EQ(q.target, e.target) << "quad " << i;
    EXPECT_EQ(q.shader, e.shader) << "quad " << i;
    EXPECT_EQ(q.stage[0], e.stage0) << "quad " << i;
    if (i >= 2 && i != 9) {
      EXPECT_EQ(q.stage[1], e.stage1) << "quad " << i;
    }
    EXPECT_EQ(q.colorWrite, e.colorWrite) << "quad " << i;
    EXPECT_NE(q.target, SCENE) << "quad " << i;
    const int d = 1 << ((i - 1) % 8);
    if (i >= 1 && i <= 8) {
      expectVector(q.c17, 1.0f / W, 0, float(d) / W, 0, "c17", i);
      expectVector(q.pc0, float(d) / 255, 0, 0, 0, "pixel c0", i);
    } else if (i >= 9 && i <= 16) {
      expectVector(q.c17, 0, 1.0f / H, 0, float(d) / H, "c17", i);
      expectVector(q.pc0, float(d) / 255, 0, 0, 0, "pixel c0", i);
    } else {
      expectVector(q.c17, 1.0f / W, 1.0f / H, 0, 0, "c17", i);
    }
  }
  EXPECT_EQ(quads[0].address[0], TEX_ADDRESS_CLAMP);
  const Quad& blend = quads[17];
  EXPECT_EQ(blend.stage[2], 2);
  EXPECT_EQ(blend.address[0], TEX_ADDRESS_CLAMP);
  EXPECT_EQ(blend.address[1], TEX_ADDRESS_WRAP);
  EXPECT_EQ(blend.address[2], TEX_ADDRESS_WRAP);
  expectVector(blend.pc0, 1.0f / W, 1.0f / H, 0, 0, "pixel c0", 17);
  // One clear per direction, on the target of the first pass.
  EXPECT_EQ(rec.clearsBeforeQuad, (std::vector<size_t>{1, 9}));

  // The copy reads the blended picture, which is now the scene image; the
  // old scene image is work texture R.
  EXPECT_EQ(quads[18].target, BACK_BUFFER);
  EXPECT_EQ(quads[18].shader, PFX_NONE);
  EXPECT_EQ(scene, &rec.textures[1]);
  EXPECT_EQ(quads[18].stage[0], 1);
  EXPECT_EQ(postFxTexture(PFX_TEX_R), &rec.textures[SCENE]);
}

TEST_F(PostFxTest, TheExchangePersistsAcrossFramesAndShutdownKeepsTheSceneImage) {
  std::vector<TextureHandle> seen;
  for (int i = 0; i < 4; i++) {
    const TextureHandle before = scene;
    const std::vector<Quad> quads = frame(true, i % 2 == 0);
    EXPECT_NE(scene, before) << "frame " << i;
    // The pass after the anti-aliasing reads the picture it made.
    EXPECT_EQ(quads[18].stage[0], textureIndex(scene)) << "frame " << i;
    // Five distinct textures between the scene image and the work set.
    std::vector<int> all = {textureIndex(scene)};
    for (int t = 0; t < PFX_TEXTURE_COUNT; t++) all.push_back(textureIndex(postFxTexture(PostFxTextureId(t))));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{0, 1, 2, 3, SCENE})) << "frame " << i;
  }
  // A frame without anti-aliasing leaves the handle where it is.
  const TextureHandle before = scene;
  frame(false, true);
  EXPECT_EQ(scene, before);

  rec.released.clear();
  shutdownPostEffects();
  std::vector<int> released = rec.released;
  std::sort(released.begin(), released.end());
  std::vector<int> expected;
  for (int t : {0, 1, 2, 3, SCENE})
    if (t != textureIndex(scene)) expected.push_back(t);
  EXPECT_EQ(released, expected);
}

TEST_F(PostFxTest, SwitchChangesAreLogged) {
  testing::internal::CaptureStdout();
  frame(false, true);
  frame(false, true);
  frame(true, true);
  frame(true, false);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("postfx: post-effect on, anti-aliasing off"), out.rfind("postfx: post-effect on, anti-aliasing off"));
  EXPECT_NE(out.find("postfx: post-effect on, anti-aliasing on"), std::string::npos);
  EXPECT_NE(out.find("postfx: post-effect off, anti-aliasing on"), std::string::npos);
}

}  // namespace
