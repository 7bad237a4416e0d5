// The post-effect chain's passes without a device: a recorder stands behind
// the chain and keeps, for every quad, the target, shader, textures,
// addressing, filters, constants and depth state in force when it was drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "postEffects.h"
#include "render/d3d_misc.h"
#include "render/d3d_shaders.h"

namespace {

// The scene image's size, the glow textures' (a quarter on each side) and
// the back buffer's unless a test says otherwise: twice the scene's, as at
// render scale 50.
constexpr int W = 640, H = 360;
constexpr int GW = W / GLOW_DIVISOR, GH = H / GLOW_DIVISOR;
constexpr int BW = 2 * W, BH = 2 * H;
constexpr int BACK_BUFFER = -1;
constexpr int NONE = -2;

struct Quad {
  int target;  // texture index or BACK_BUFFER
  bool depthBound;  // the target has the scene's depth buffer
  bool depthTest, depthWrite;
  int shader;  // PostFxShaderId
  int stage[3];
  int address[3];
  bool linear[3];
  float c16[4], c17[4], pc0[4];
  bool wireframe;
};

// Device state as the recorder sees it. Textures are numbered by their
// creation order: 0..4 the work textures (E, R, P, glow A, glow B), SCENE
// the scene image.
constexpr int SCENE = PFX_TEXTURE_COUNT;
struct Recorder {
  TextureEntry textures[PFX_TEXTURE_COUNT + 1];
  int divisor[PFX_TEXTURE_COUNT + 1] = {}, kind[PFX_TEXTURE_COUNT + 1] = {};
  ShaderEntry shaders[PFX_SHADER_COUNT];
  int texturesMade = 0, shadersLoaded = 0;
  int failTexture = -1;  // creation number that fails
  std::vector<std::string> log;  // progress texts, loads and releases
  std::vector<int> released;
  int target = NONE, shader = NONE, stage[3] = {NONE, NONE, NONE}, address[3] = {NONE, NONE, NONE};
  bool linear[3] = {false, false, false};
  bool depthBound = false, depthTest = false, depthWrite = true;
  float vc[32][4] = {}, pc[4][4] = {};
  bool wireframe = true;
  int backW = BW, backH = BH;
  bool copyFails = false;
  std::vector<Quad> quads;
  // Depth clears and texture copies, with the number of quads drawn before.
  std::vector<std::string> events;
};
Recorder* g_rec = nullptr;

int textureIndex(TextureHandle t) { return t ? int(t - g_rec->textures) : NONE; }
int shaderIndex(ShaderHandle s) { return s ? int(s - g_rec->shaders) : NONE; }
std::string event(const std::string& what) { return std::to_string(g_rec->quads.size()) + " " + what; }

const PostFxBackend RECORDER = {
    [](int divisor, int kind) -> TextureHandle {
      const int n = g_rec->texturesMade++;
      if (n == g_rec->failTexture) return nullptr;
      g_rec->divisor[n] = divisor;
      g_rec->kind[n] = kind;
      return &g_rec->textures[n];
    },
    [](TextureHandle t) { g_rec->released.push_back(textureIndex(t)); },
    [](const char* name, const char* defines) -> ShaderHandle {
      std::string entry = std::string("load ") + name;
      for (const char* d = defines; d && *d; d += strlen(d) + 1) entry += std::string(" ") + d;
      g_rec->log.push_back(entry);
      return &g_rec->shaders[g_rec->shadersLoaded++];
    },
    [](ShaderHandle s) { g_rec->log.push_back("release shader " + std::to_string(shaderIndex(s))); },
    [](const char* text) { g_rec->log.push_back(std::string("progress ") + text); },
    [](bool on) { g_rec->wireframe = on; },
    [](TextureHandle t) {
      g_rec->target = textureIndex(t);
      g_rec->depthBound = false;
    },
    [](TextureHandle t) {
      g_rec->target = textureIndex(t);
      g_rec->depthBound = true;
      return true;
    },
    [](TextureHandle src, TextureHandle dst) {
      g_rec->events.push_back(event("copy " + std::to_string(textureIndex(src)) + " to " +
                                    std::to_string(textureIndex(dst))));
      return !g_rec->copyFails;
    },
    [](bool on) { g_rec->depthTest = on; },
    [](bool on) { g_rec->depthWrite = on; },
    []() {
      EXPECT_TRUE(g_rec->depthBound);
      g_rec->events.push_back(event("clear depth"));
    },
    []() {
      g_rec->target = BACK_BUFFER;
      g_rec->depthBound = false;
    },
    [](ShaderHandle s) { g_rec->shader = shaderIndex(s); },
    [](int stage, TextureHandle t) { g_rec->stage[stage] = textureIndex(t); },
    [](int stage, int mode) { g_rec->address[stage] = mode; },
    [](int stage, bool linear) { g_rec->linear[stage] = linear; },
    [](int first, const float* v, int count) { memcpy(g_rec->vc[first], v, sizeof(float) * 4 * count); },
    [](int first, const float* v, int count) { memcpy(g_rec->pc[first], v, sizeof(float) * 4 * count); },
    []() {
      Quad q;
      q.target = g_rec->target;
      q.depthBound = g_rec->depthBound;
      q.depthTest = g_rec->depthTest;
      q.depthWrite = g_rec->depthWrite;
      q.shader = g_rec->shader;
      for (int i = 0; i < 3; i++) q.stage[i] = g_rec->stage[i], q.address[i] = g_rec->address[i], q.linear[i] = g_rec->linear[i];
      memcpy(q.c16, g_rec->vc[16], sizeof(q.c16));
      memcpy(q.c17, g_rec->vc[17], sizeof(q.c17));
      memcpy(q.pc0, g_rec->pc[0], sizeof(q.pc0));
      q.wireframe = g_rec->wireframe;
      g_rec->quads.push_back(q);
    },
    [](TextureHandle t, int* w, int* h) {
      const int d = g_rec->divisor[textureIndex(t)];
      *w = (W + d - 1) / d;
      *h = (H + d - 1) / d;
    },
    [](int* w, int* h) {
      *w = g_rec->backW;
      *h = g_rec->backH;
    },
};

void expectVector(const float* got, float x, float y, float z, float w, const char* what, size_t quad) {
  EXPECT_FLOAT_EQ(got[0], x) << what << " of quad " << quad;
  EXPECT_FLOAT_EQ(got[1], y) << what << " of quad " << quad;
  EXPECT_FLOAT_EQ(got[2], z) << what << " of quad " << quad;
  EXPECT_FLOAT_EQ(got[3], w) << what << " of quad " << quad;
}

// The texel mapping that meets the centres of a w x h target's pixels.
void expectMapping(const Quad& q, int w, int h, size_t i) {
  expectVector(q.c16, 0.5f, -0.5f, 0.5f / w + 0.5f, 0.5f / h + 0.5f, "c16", i);
}

class PostFxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rec = &rec;
    setPostFxBackend(&RECORDER);
    initPostEffects();
    rec.log.clear();
    rec.divisor[SCENE] = 1;
    scene = &rec.textures[SCENE];
    rec.vc[17][0] = 5.0f;  // as a scene pass may leave it: a quad there would be clipped away
  }
  void TearDown() override {
    shutdownPostEffects();
    setPostFxBackend(nullptr);
    g_rec = nullptr;
  }
  // Draws one frame; returns its quads.
  std::vector<Quad> frame(bool antiAliasing, bool postEffect) {
    rec.quads.clear();
    rec.events.clear();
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
      "load postfx_art1.sh", "load postfx_glow.sh", "load postfx_glow.sh COLUMNS", "load postfx_main.sh",
      "load postfx_none.sh", "load mlaa_edge.sh", "load mlaa_search.sh FIRST", "load mlaa_search.sh",
      "load mlaa_combine.sh"};
  EXPECT_EQ(rec.log, expected);
  EXPECT_EQ(rec.texturesMade, PFX_TEXTURE_COUNT);
  for (int i = 0; i < PFX_TEXTURE_COUNT; i++) EXPECT_EQ(postFxTexture(PostFxTextureId(i)), &rec.textures[i]);
  // E, R and P at the scene's size, the glow at a quarter of it; all in 8
  // bits a channel (a software rasteriser filters those fastest).
  const int divisors[PFX_TEXTURE_COUNT] = {1, 1, 1, GLOW_DIVISOR, GLOW_DIVISOR};
  const int kinds[PFX_TEXTURE_COUNT] = {TEX_KIND_A8R8G8B8, TEX_KIND_A8R8G8B8, TEX_KIND_A8R8G8B8, TEX_KIND_A8R8G8B8,
                                        TEX_KIND_A8R8G8B8};
  for (int i = 0; i < PFX_TEXTURE_COUNT; i++) {
    EXPECT_EQ(rec.divisor[i], divisors[i]) << "texture " << i;
    EXPECT_EQ(rec.kind[i], kinds[i]) << "texture " << i;
  }

  // Shutting down releases the shaders and the textures once.
  rec.log.clear();
  shutdownPostEffects();
  shutdownPostEffects();
  EXPECT_EQ(rec.log.size(), size_t(PFX_SHADER_COUNT));
  EXPECT_EQ(rec.released, (std::vector<int>{0, 1, 2, 3, 4}));
  setPostFxBackend(nullptr);
  g_rec = nullptr;
}

TEST(PostFxInitDeath, AMissingWorkTextureIsFatal) {
  for (int failing : {0, int(PFX_TEX_GLOW_B)}) {
    Recorder rec;
    g_rec = &rec;
    rec.failTexture = failing;
    setPostFxBackend(&RECORDER);
    EXPECT_EXIT(initPostEffects(), ::testing::ExitedWithCode(100), "can't create textures for post-effect");
    setPostFxBackend(nullptr);
    g_rec = nullptr;
  }
}

// Without the look, one quad copies the scene image into the back buffer,
// filtered: at render scale 50 that is the scale-up.
TEST_F(PostFxTest, BothSwitchesOffDrawOneScaledCopyIntoTheBackBuffer) {
  const std::vector<Quad> quads = frame(false, false);
  ASSERT_EQ(quads.size(), 1u);
  const Quad& q = quads[0];
  EXPECT_EQ(q.target, BACK_BUFFER);
  EXPECT_EQ(q.shader, PFX_NONE);
  EXPECT_EQ(q.stage[0], SCENE);
  EXPECT_EQ(q.address[0], TEX_ADDRESS_CLAMP);
  EXPECT_TRUE(q.linear[0]);
  EXPECT_FALSE(q.wireframe);
  EXPECT_FLOAT_EQ(q.c17[0], 0.0f);
  expectMapping(q, BW, BH, 0);
  EXPECT_EQ(scene, &rec.textures[SCENE]);
}

// The look: the brightness at the glow's size, its blur along the rows and
// the columns, then the grade: into the back buffer at render scale 100;
// below it into E at the picture's size, which a filtered copy scales up.
TEST_F(PostFxTest, TheLookFindsTheGlowAtAQuarterSizeThenGradesAtThePicturesSize) {
  const int glowA = PFX_TEX_GLOW_A, glowB = PFX_TEX_GLOW_B;
  const float spacing = H / GLOW_TAPS_PER_HEIGHT;  // 1.5 pixels of the picture
  for (int backScale : {1, 2}) {
    rec.backW = W * backScale;
    rec.backH = H * backScale;
    const bool scaled = backScale > 1;
    const std::vector<Quad> quads = frame(false, true);
    ASSERT_EQ(quads.size(), scaled ? 5u : 4u);
    struct Expected {
      int target, shader, stage0;
      float pc0[4];
    };
    const Expected passes[4] = {
        {glowA, PFX_ART1, SCENE, {W, H, GW, GH}},
        {glowB, PFX_GLOW_ROWS, glowA, {spacing / W, 0, 0, 0}},
        {glowA, PFX_GLOW_COLUMNS, glowB, {0, spacing / H, 0, 0}},
        {scaled ? int(PFX_TEX_E) : BACK_BUFFER, PFX_MAIN, SCENE, {0, 0, W, H}},
    };
    for (size_t i = 0; i < 4; i++) {
      const Quad& q = quads[i];
      const Expected& e = passes[i];
      EXPECT_EQ(q.target, e.target) << "quad " << i;
      EXPECT_EQ(q.shader, e.shader) << "quad " << i;
      EXPECT_EQ(q.stage[0], e.stage0) << "quad " << i;
      EXPECT_EQ(q.address[0], TEX_ADDRESS_CLAMP) << "quad " << i;
      EXPECT_FALSE(q.depthBound) << "quad " << i;
      EXPECT_FLOAT_EQ(q.c17[0], 0.0f) << "quad " << i;
      expectVector(q.pc0, e.pc0[0], e.pc0[1], e.pc0[2], e.pc0[3], "pixel c0", i);
      if (i < 3) expectMapping(q, GW, GH, i);
    }
    // The blurs filter; the grade reads the picture texel for texel and the
    // glow filtered, and meets the pixels of its target.
    EXPECT_TRUE(quads[1].linear[0]);
    EXPECT_TRUE(quads[2].linear[0]);
    EXPECT_EQ(quads[3].stage[1], glowA);
    EXPECT_TRUE(quads[3].linear[1]);
    expectMapping(quads[3], scaled ? W : rec.backW, scaled ? H : rec.backH, 3);
    if (scaled) {
      const Quad& copy = quads[4];
      EXPECT_EQ(copy.target, BACK_BUFFER);
      EXPECT_EQ(copy.shader, PFX_NONE);
      EXPECT_EQ(copy.stage[0], PFX_TEX_E);
      EXPECT_TRUE(copy.linear[0]);
      expectMapping(copy, rec.backW, rec.backH, 4);
    }
  }
}

// The anti-aliasing's passes (edges with the mask, three searches, the
// blend over a copy of the scene image) and the copy: 6 quads, with the
// textures numbered by creation (E 0, R 1, P 2 at the start); the
// ping-pong moves P and R around.
TEST_F(PostFxTest, AntiAliasingRunsItsPassesThroughTheWorkTexturesUnderTheMask) {
  const std::vector<Quad> quads = frame(true, false);
  ASSERT_EQ(quads.size(), 6u);
  struct Expected {
    int target, shader, stage0;
    float quadDepth;
    bool depthWrite;
  };
  const Expected passes[5] = {
      {0, PFX_MLAA_EDGE, SCENE, 0.0f, true},
      {1, PFX_SEARCH_FIRST, 0, 0.75f, false},
      {2, PFX_SEARCH, 1, 0.75f, false},
      {1, PFX_SEARCH, 2, 0.75f, false},
      {2, PFX_COMBINE, SCENE, 0.25f, false},
  };
  for (size_t i = 0; i < 5; i++) {
    const Quad& q = quads[i];
    const Expected& e = passes[i];
    EXPECT_EQ(q.target, e.target) << "quad " << i;
    EXPECT_EQ(q.shader, e.shader) << "quad " << i;
    EXPECT_EQ(q.stage[0], e.stage0) << "quad " << i;
    EXPECT_TRUE(q.depthBound) << "quad " << i;
    EXPECT_TRUE(q.depthTest) << "quad " << i;
    EXPECT_EQ(q.depthWrite, e.depthWrite) << "quad " << i;
    EXPECT_FLOAT_EQ(q.c17[0], e.quadDepth) << "quad " << i;
    EXPECT_NE(q.target, SCENE) << "quad " << i;
    expectMapping(q, W, H, i);
  }
  // The later searches read the counts so far, which reach 8, then 64.
  expectVector(quads[2].pc0, 8.0f / 255, 0, 0, 0, "pixel c0", 2);
  expectVector(quads[3].pc0, 64.0f / 255, 0, 0, 0, "pixel c0", 3);
  // The blend reads the scene image, the edges and the last counts.
  const Quad& blend = quads[4];
  EXPECT_EQ(blend.stage[1], 0);
  EXPECT_EQ(blend.stage[2], 1);
  // The mask is cleared before the edges; the blend's target holds the
  // scene image's copy before it.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"0 clear depth", "4 copy " + std::to_string(SCENE) + " to 2"}));

  // The copy reads the blended picture, which is now the scene image; the
  // old scene image is work texture R. The device's depth write is on again.
  EXPECT_EQ(quads[5].target, BACK_BUFFER);
  EXPECT_EQ(quads[5].shader, PFX_NONE);
  EXPECT_FALSE(quads[5].depthBound);
  EXPECT_TRUE(quads[5].depthWrite);
  EXPECT_FLOAT_EQ(quads[5].c17[0], 0.0f);
  EXPECT_EQ(scene, &rec.textures[2]);
  EXPECT_EQ(quads[5].stage[0], 2);
  EXPECT_EQ(postFxTexture(PFX_TEX_R), &rec.textures[SCENE]);
}

// Without the copy of the scene image under it the blend shades every
// pixel (no mask), so nothing stale shows.
TEST_F(PostFxTest, ABlendWithoutItsCopyRunsWithoutTheMask) {
  rec.copyFails = true;
  const std::vector<Quad> quads = frame(true, false);
  ASSERT_EQ(quads.size(), 6u);
  EXPECT_EQ(quads[4].shader, PFX_COMBINE);
  EXPECT_FALSE(quads[4].depthBound);
  EXPECT_TRUE(quads[3].depthBound);
}

TEST_F(PostFxTest, TheExchangePersistsAcrossFramesAndShutdownKeepsTheSceneImage) {
  for (int i = 0; i < 4; i++) {
    const TextureHandle before = scene;
    const std::vector<Quad> quads = frame(true, i % 2 == 0);
    EXPECT_NE(scene, before) << "frame " << i;
    // The passes after the anti-aliasing read the picture it made.
    EXPECT_EQ(quads[5].stage[0], textureIndex(scene)) << "frame " << i;
    // Six distinct textures between the scene image and the work set.
    std::vector<int> all = {textureIndex(scene)};
    for (int t = 0; t < PFX_TEXTURE_COUNT; t++) all.push_back(textureIndex(postFxTexture(PostFxTextureId(t))));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{0, 1, 2, 3, 4, SCENE})) << "frame " << i;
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
  for (int t : {0, 1, 2, 3, 4, SCENE})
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
