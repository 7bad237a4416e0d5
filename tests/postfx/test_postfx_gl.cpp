// The post-effect chain on the device (needs a display: scripts/test.sh runs
// it under Xvfb): the anti-aliasing's quality against a supersampled
// picture, the run lengths of its searches, its mask, and the scene-image
// exchange with the texture table across resets and render scales.
// With VALDRUNE_POSTFX_SHOTS set to a folder, the fixture's pictures are
// written there as PNG files for looking at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gl/gl_context.h"
#include "postEffects.h"
#include "render/d3d_render.h"
#include "screenshot.h"

namespace {

constexpr int W = 320, H = 240;
constexpr int SUPERSAMPLING = 8;

struct Point {
  float x, y;  // pixels, y down
};
struct Triangle {
  Point a, b, c;
};

// Hard-edged shapes with edges at shallow angles to the rows and columns,
// the corners off the pixel grid.
const Triangle SHAPES[] = {
    {{14.3f, 20.6f}, {302.7f, 47.2f}, {40.4f, 92.9f}},     // long top edge, about 5 degrees
    {{22.8f, 132.1f}, {296.2f, 112.7f}, {283.6f, 224.4f}},  // nearly upright right edge
    {{120.2f, 100.3f}, {200.9f, 104.8f}, {126.7f, 117.4f}}, // thin sliver
    {{250.1f, 150.4f}, {312.4f, 235.3f}, {232.6f, 228.9f}},
};

float edgeFunction(Point a, Point b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); }

bool insideTriangle(const Triangle& t, float x, float y) {
  const float e0 = edgeFunction(t.a, t.b, x, y), e1 = edgeFunction(t.b, t.c, x, y), e2 = edgeFunction(t.c, t.a, x, y);
  return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// Brightness (0 black shape, 1 white ground) sampled at the point.
float sceneAt(float x, float y) {
  for (const Triangle& t : SHAPES)
    if (insideTriangle(t, x, y)) return 0.0f;
  return 1.0f;
}

// The shapes drawn without multisampling (one sample at each pixel centre)
// and the reference: 8 x 8 samples per pixel, box-filtered.
struct Fixture {
  std::vector<float> aliased, reference;
  Fixture() : aliased(size_t(W) * H), reference(size_t(W) * H) {
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        aliased[size_t(y) * W + x] = sceneAt(x + 0.5f, y + 0.5f);
        float sum = 0;
        for (int j = 0; j < SUPERSAMPLING; j++)
          for (int i = 0; i < SUPERSAMPLING; i++)
            sum += sceneAt(x + (i + 0.5f) / SUPERSAMPLING, y + (j + 0.5f) / SUPERSAMPLING);
        reference[size_t(y) * W + x] = sum / (SUPERSAMPLING * SUPERSAMPLING);
      }
  }
};

uint32_t grey(float v) {
  const uint32_t g = uint32_t(std::lround(v * 255.0f));
  return 0xFF000000u | g << 16 | g << 8 | g;
}

std::vector<uint32_t> readPixels(TextureHandle tex) {
  int w = 0, h = 0;
  get_texture_size(tex, &w, &h);
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  EXPECT_TRUE(read_texture_pixels(tex, 0, px.data(), int(px.size() * 4)));
  return px;
}

void writeShot(const char* name, const std::vector<uint32_t>& px, int w, int h) {
  const char* dir = getenv("VALDRUNE_POSTFX_SHOTS");
  if (!dir) return;
  std::vector<uint8_t> rgba(px.size() * 4);
  for (size_t i = 0; i < px.size(); i++) {
    rgba[i * 4 + 0] = uint8_t(px[i] >> 16);
    rgba[i * 4 + 1] = uint8_t(px[i] >> 8);
    rgba[i * 4 + 2] = uint8_t(px[i]);
    rgba[i * 4 + 3] = 255;
  }
  savePng((std::string(dir) + "/" + name + ".png").c_str(), w, h, 4, rgba.data(), w * 4);
}

class PostFxGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window_ = gl_test_window_create(W, H);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(init_d3d(window_, W, H));
  }
  static void TearDownTestSuite() {
    close_d3d();
    gl_test_window_destroy(window_);
  }
  void SetUp() override {
    ASSERT_TRUE(d3d_device_open());
    texturesBefore = texture_count();
    initPostEffects();
    scene = create_scene_texture(1, TEX_KIND_A8R8G8B8);
    ASSERT_NE(scene, nullptr);
  }
  void TearDown() override {
    shutdownPostEffects();
    release_texture(scene);
    EXPECT_EQ(texture_count(), texturesBefore);
  }

  // Puts the pixels into the scene image with the plain copy, sampling the
  // source texel for texel.
  void loadScene(const std::vector<uint32_t>& px) {
    TextureHandle src = create_managed_texture(W, H);
    int pitch = 0;
    uint8_t* dst = static_cast<uint8_t*>(lock_texture(src, true, &pitch));
    ASSERT_NE(dst, nullptr);
    for (int y = 0; y < H; y++) memcpy(dst + size_t(y) * pitch, &px[size_t(y) * W], size_t(W) * 4);
    unlock_texture(src);
    set_target_texture(scene, 0);
    set_shader(postFxShader(PFX_NONE));
    set_texture(0, src);
    set_texture_filter(0, false);
    const float mapping[4] = {0.5f, -0.5f, 0.5f / W + 0.5f, 0.5f / H + 0.5f};
    set_vs_constants(16, mapping, 1);
    draw_fullscreen_quad();
    set_texture_filter(0, true);
    set_texture(0, nullptr);
    release_texture(src);
    ASSERT_EQ(readPixels(scene), px);
  }

  static void* window_;
  int texturesBefore = 0;
  TextureHandle scene = nullptr;
};
void* PostFxGlTest::window_ = nullptr;

TEST_F(PostFxGlTest, AntiAliasingHalvesTheErrorAtEdgesAndLeavesTheRestAlone) {
  const Fixture f;
  std::vector<uint32_t> input(f.aliased.size());
  for (size_t i = 0; i < input.size(); i++) input[i] = grey(f.aliased[i]);
  loadScene(input);
  const TextureHandle before = scene;
  applyAntiAliasing(&scene);
  ASSERT_NE(scene, before);
  const std::vector<uint32_t> output = readPixels(scene);

  std::vector<uint32_t> reference(f.reference.size());
  for (size_t i = 0; i < reference.size(); i++) reference[i] = grey(f.reference[i]);
  writeShot("fixture_aliased", input, W, H);
  writeShot("fixture_antialiased", output, W, H);
  writeShot("fixture_reference", reference, W, H);

  // Edge pixels: partly covered, or next to a pixel of the other colour.
  double errorWithout = 0, errorWith = 0;
  int edgePixels = 0, changedAway = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const size_t i = size_t(y) * W + x;
      const float v = f.aliased[i];
      bool nextToStep = false;
      const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
      for (int k = 0; k < 4; k++) {
        const int nx = x + dx[k], ny = y + dy[k];
        if (nx >= 0 && ny >= 0 && nx < W && ny < H && f.aliased[size_t(ny) * W + nx] != v) nextToStep = true;
      }
      const bool partlyCovered = f.reference[i] > 0 && f.reference[i] < 1;
      const float got = float(output[i] & 0xFF) / 255.0f;
      if (nextToStep || partlyCovered) {
        edgePixels++;
        errorWithout += std::fabs(v - f.reference[i]);
        errorWith += std::fabs(got - f.reference[i]);
      }
      if (!nextToStep && output[i] != input[i]) changedAway++;
    }
  ASSERT_GT(edgePixels, 0);
  errorWithout /= edgePixels;
  errorWith /= edgePixels;
  printf("mean absolute error over %d edge pixels: without anti-aliasing %.4f, with %.4f (ratio %.3f)\n", edgePixels,
         errorWithout, errorWith, errorWith / errorWithout);
  RecordProperty("error_without", std::to_string(errorWithout));
  RecordProperty("error_with", std::to_string(errorWith));
  EXPECT_LE(errorWith, 0.5 * errorWithout);
  EXPECT_EQ(changedAway, 0);
}

// The searches against run lengths counted on the CPU from the edge texture
// at every pixel with an edge below or to its right (the others are not
// searched): a bar longer than the reach saturates at 255, the shapes'
// steps give runs of every length.
TEST_F(PostFxGlTest, SearchesMeasureEveryRunUpTo255) {
  std::vector<uint32_t> input(size_t(W) * H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const bool bar = (y >= 4 && y < 9 && x >= 2 && x < W - 2) || (x >= 5 && x < 8 && y >= 2 && y < H - 2);
      input[size_t(y) * W + x] = grey(bar ? 0.0f : sceneAt(x + 0.5f, y + 0.5f));
    }
  loadScene(input);
  applyAntiAliasing(&scene);
  const std::vector<uint32_t> edges = readPixels(postFxTexture(PFX_TEX_E));
  const std::vector<uint32_t> runs = readPixels(postFxTexture(PFX_TEX_P));

  auto edgeBelow = [&](int x, int y) { return x >= 0 && x < W && y >= 0 && y < H && ((edges[size_t(y) * W + x] >> 16) & 0xFF) > 127; };
  auto edgeRight = [&](int x, int y) { return x >= 0 && x < W && y >= 0 && y < H && ((edges[size_t(y) * W + x] >> 8) & 0xFF) > 127; };
  int wrong = 0, saturated = 0, edgeCount = 0, searched = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // The edges themselves: a step of the input.
      const uint32_t here = input[size_t(y) * W + x];
      const bool below = y + 1 < H && input[size_t(y + 1) * W + x] != here;
      const bool right = x + 1 < W && input[size_t(y) * W + x + 1] != here;
      if (below != edgeBelow(x, y) || right != edgeRight(x, y)) wrong++;
      edgeCount += below + right;
      if (!below && !right) continue;
      searched++;

      int counts[4] = {0, 0, 0, 0};  // left, right, up, down
      while (counts[0] < 255 && edgeBelow(x - counts[0] - 1, y)) counts[0]++;
      while (counts[1] < 255 && edgeBelow(x + counts[1] + 1, y)) counts[1]++;
      while (counts[2] < 255 && edgeRight(x, y - counts[2] - 1)) counts[2]++;
      while (counts[3] < 255 && edgeRight(x, y + counts[3] + 1)) counts[3]++;
      const uint32_t p = runs[size_t(y) * W + x];
      const int got[4] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF), int(p >> 24)};
      for (int k = 0; k < 4; k++) {
        if (got[k] != counts[k]) wrong++;
        saturated += counts[k] == 255;
      }
    }
  EXPECT_GT(edgeCount, 1000);
  EXPECT_GT(searched, 1000);
  EXPECT_GT(saturated, 0);
  EXPECT_EQ(wrong, 0);
}

// The mask: the searches and the blend shade only the pixels next to an
// edge. Work textures filled with a marker keep it everywhere else (the
// blend's target holds the scene image's copy there instead).
TEST_F(PostFxGlTest, SearchesAndBlendShadeOnlyThePixelsNextToAnEdge) {
  std::vector<uint32_t> input(size_t(W) * H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) input[size_t(y) * W + x] = grey(sceneAt(x + 0.5f, y + 0.5f));
  loadScene(input);
  constexpr uint32_t MARKER = 0x12345678;
  for (PostFxTextureId id : {PFX_TEX_R, PFX_TEX_P}) {
    set_target_texture(postFxTexture(id), 0);
    clear_color(MARKER);
  }
  applyAntiAliasing(&scene);
  const std::vector<uint32_t> runs = readPixels(postFxTexture(PFX_TEX_P));
  auto step = [&](int x0, int y0, int x1, int y1) {
    return x1 >= 0 && y1 >= 0 && x1 < W && y1 < H && input[size_t(y0) * W + x0] != input[size_t(y1) * W + x1];
  };
  int searched = 0, kept = 0, wrong = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const bool marked = runs[size_t(y) * W + x] == MARKER;
      if (step(x, y, x, y + 1) || step(x, y, x + 1, y)) {
        searched++;
        wrong += marked;
      } else {
        kept += marked;
        wrong += !marked;
      }
    }
  EXPECT_GT(searched, 500);
  EXPECT_GT(kept, W * H / 2);
  EXPECT_EQ(wrong, 0);
  // The blended picture is whole: the pixels away from the edges are the
  // scene's (the quality test checks them against the input).
  const std::vector<uint32_t> output = readPixels(scene);
  EXPECT_EQ(std::count(output.begin(), output.end(), MARKER), 0);
}

// The exchange on the real texture table: after every anti-aliased frame
// the scene image is another entry, six distinct entries stay in use, they
// follow a reset and a change of render scale, and the fixture's teardown
// finds the table as it was (nothing leaked, nothing released twice).
TEST_F(PostFxGlTest, SceneImageExchangeKeepsTheTextureTableWhole) {
  const int inUse = texture_count();
  for (int frame = 0; frame < 3; frame++) {
    const TextureHandle before = scene;
    applyPostEffects(&scene, true, frame != 1);
    EXPECT_NE(scene, before);
    EXPECT_EQ(postFxTexture(PFX_TEX_R), before);
    EXPECT_NE(scene->tex, 0u);
    EXPECT_EQ(texture_count(), inUse);
  }
  applyPostEffects(&scene, false, true);
  EXPECT_EQ(texture_count(), inUse);

  // After a reset to another size, and at render scale 50, every texture of
  // the chain has the scene's size (the glow a quarter of it), whichever of
  // them is the scene image now, and a frame runs.
  auto expectSizes = [&](int w, int h) {
    for (TextureHandle t : {scene, postFxTexture(PFX_TEX_E), postFxTexture(PFX_TEX_R), postFxTexture(PFX_TEX_P)}) {
      int tw = 0, th = 0;
      get_texture_size(t, &tw, &th);
      EXPECT_EQ(tw, w);
      EXPECT_EQ(th, h);
    }
    for (TextureHandle t : {postFxTexture(PFX_TEX_GLOW_A), postFxTexture(PFX_TEX_GLOW_B)}) {
      int tw = 0, th = 0;
      get_texture_size(t, &tw, &th);
      EXPECT_EQ(tw, (w + GLOW_DIVISOR - 1) / GLOW_DIVISOR);
      EXPECT_EQ(th, (h + GLOW_DIVISOR - 1) / GLOW_DIVISOR);
    }
  };
  ASSERT_TRUE(resize_d3d(W / 2, H / 2, false));
  applyPostEffects(&scene, true, true);
  expectSizes(W / 2, H / 2);
  EXPECT_EQ(texture_count(), inUse);
  ASSERT_TRUE(resize_d3d(W, H, false));
  ASSERT_TRUE(set_scene_scale(50));
  applyPostEffects(&scene, true, true);
  expectSizes(W / 2, H / 2);
  EXPECT_EQ(texture_count(), inUse);
  ASSERT_TRUE(set_scene_scale(100));
  expectSizes(W, H);
}

}  // namespace

// Sanitizer builds: the D-Bus state that SDL's video start-up keeps for the
// process is not ours to free, and the leak checker's walk of dynamic TLS can
// crash on the GL driver's threads at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
