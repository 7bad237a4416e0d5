// The terrain renderer on the device (needs a display: scripts/test.sh runs
// it under Xvfb): texture refresh, the draw, and the refill after a reset.
// With VALDRUNE_HMRENDER_SHOTS set to a folder, the drawn frames are written
// there as PNG files for looking at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hmRender.h"
#include "platform/gl/gl_context.h"
#include "render/d3d_render.h"
#include "world/hmGen.h"
#include "world/hmRandom.h"
#include "world/hmWater.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr int W = 640;
constexpr int H = 360;

// A morning sun with the sky colours of that hour.
const float MORNING[11][4] = {
    {0.38f, 0.42f, 0.82f, 0.9396926f}, {1.50f, 1.32f, 1.08f, 0}, {0.32f, 0.40f, 0.58f, 0},
    {0.17f, 0.15f, 0.11f, 0},          {0.12f, 0.28f, 0.62f, 0}, {0.60f, 0.70f, 0.85f, 0},
    {0.90f, 0.86f, 0.76f, 0},          {8.0f, 7.2f, 6.0f, 0},    {0.62f, 0.70f, 0.82f, 0},
    {0.40f, 0.6f, 5.0f, 0},            {0.34f, 0.35f, 0.36f, 0},
};

struct Camera {
  float pos[3];
  float yaw, pitch;
};

// Publishes the camera as the frame composition does: view-projection in
// vertex c0..c3, the position in c4, (1, 0, 0, 0) in c5.
void publishCamera(const Camera& cam) {
  const float cy = std::cos(cam.yaw), sy = std::sin(cam.yaw), cp = std::cos(cam.pitch), sp = std::sin(cam.pitch);
  // Rows of Pitch * Yaw: sideways, up, viewing direction.
  const float r0[3] = {cy, 0, sy};
  const float r1[3] = {sy * sp, cp, -cy * sp};
  const float r2[3] = {-sy * cp, sp, cy * cp};
  const float* p = cam.pos;
  D3DMatrix view = {{{r0[0], r1[0], r2[0], 0},
                     {r0[1], r1[1], r2[1], 0},
                     {r0[2], r1[2], r2[2], 0},
                     {-(p[0] * r0[0] + p[1] * r0[1] + p[2] * r0[2]), -(p[0] * r1[0] + p[1] * r1[1] + p[2] * r1[2]),
                      -(p[0] * r2[0] + p[1] * r2[1] + p[2] * r2[2]), 1}}};
  set_view(view);
  set_projection(1.2915436464758039f, float(screen_width()) / float(screen_height()), 0.1f, 1500.0f);
  D3DMatrix vp;
  get_view_projection(&vp);
  set_vs_constants(0, &vp.m[0][0], 4);
  const float c4[4] = {p[0], p[1], p[2], 1}, c5[4] = {1, 0, 0, 0};
  set_vs_constants(4, c4, 1);
  set_vs_constants(5, c5, 1);
  setHmRenderCamera(p[0], p[1], p[2]);
}

// The sky behind the land as the game draws it: a quad 10 units ahead of the
// camera with "sky.sh" (when that shader is built), so that the pictures show
// how the land's haze meets the sky.
void drawSkyQuad(const Camera& cam) {
  static VertexDeclHandle decl = nullptr;
  static ShaderHandle shader = nullptr;
  static BufferHandle vb = nullptr, ib = nullptr;
  if (!shader) {
    FILE* f = fopen((std::string(gl_app_dir()) + "cache/sky.sh.cache").c_str(), "rb");
    if (!f) return;
    fclose(f);
    static const VertexElement elements[] = {{0, 0, VET_FLOAT3, VEU_POSITION, 0}, {0, VERTEX_ELEMENT_END, 0, 0, 0}};
    decl = create_vertex_declaration(elements);
    shader = load_shader("sky.sh", nullptr);
    vb = create_vertex_buffer(48, BUFFER_DYNAMIC);
    ib = create_index_buffer(6, BUFFER_STATIC);
    uint16_t* ip = static_cast<uint16_t*>(lock_buffer(ib));
    const uint16_t idx[6] = {0, 2, 1, 1, 2, 3};
    memcpy(ip, idx, sizeof(idx));
    unlock_buffer(ib);
  }
  const float cy = std::cos(cam.yaw), sy = std::sin(cam.yaw), cp = std::cos(cam.pitch), sp = std::sin(cam.pitch);
  const float r0[3] = {cy, 0, sy}, r1[3] = {sy * sp, cp, -cy * sp}, r2[3] = {-sy * cp, sp, cy * cp};
  float* v = static_cast<float*>(lock_buffer(vb));
  const float aspect = float(screen_width()) / float(screen_height());
  for (int i = 0; i < 4; i++) {
    const float sx = (i & 1 ? 10.0f : -10.0f) * aspect, syq = i >= 2 ? 10.0f : -10.0f;
    for (int k = 0; k < 3; k++) v[i * 3 + k] = sx * r0[k] + syq * r1[k] + 10.0f * r2[k] + cam.pos[k];
  }
  unlock_buffer(vb);
  set_depth_test(false);
  set_depth_write(false);
  set_vertex_declaration(decl);
  set_indices(ib);
  set_stream(0, vb, 0, 12);
  set_shader(shader);
  set_ps_constants(0, &MORNING[0][0], 11);
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
  set_depth_test(true);
  set_depth_write(true);
}

void writeShot(const char* name, const std::vector<uint32_t>& px, int w, int h) {
  const char* dir = getenv("VALDRUNE_HMRENDER_SHOTS");
  if (!dir) return;
  std::vector<uint8_t> rgba(px.size() * 4);
  for (size_t i = 0; i < px.size(); i++) {
    rgba[i * 4 + 0] = uint8_t(px[i] >> 16);
    rgba[i * 4 + 1] = uint8_t(px[i] >> 8);
    rgba[i * 4 + 2] = uint8_t(px[i]);
    rgba[i * 4 + 3] = 255;
  }
  const std::string path = std::string(dir) + "/" + name + ".png";
  stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4);
}

constexpr uint32_t CLEAR = 0xFF203040u;

std::vector<uint32_t> drawFrame(const Camera& cam, float t, const char* shotName, bool sky = false) {
  publishCamera(cam);
  prepareHmRender(t);
  set_scene_target();
  clear_all(CLEAR);
  if (sky) drawSkyQuad(cam);
  drawHmRender(t);
  std::vector<uint32_t> px(size_t(screen_width()) * size_t(screen_height()));
  EXPECT_TRUE(read_scene_pixels(px.data(), int(px.size() * 4)));
  writeShot(shotName, px, screen_width(), screen_height());
  return px;
}

std::vector<uint32_t> readTexture(HmRenderTextureId id) {
  int w = 0, h = 0;
  get_texture_size(hmRenderTexture(id), &w, &h);
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  EXPECT_TRUE(read_texture_pixels(hmRenderTexture(id), 0, px.data(), int(px.size() * 4)));
  return px;
}

// Height decoded from the normal map's blue and alpha bytes.
float normalMapHeight(uint32_t argb) {
  const float hi = float(argb & 0xFF), lo = float(argb >> 24);
  return (hi * 256.0f + lo) / 256.0f - 128.0f;
}

class HmRenderGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window_ = gl_test_window_create(W, H);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(init_d3d(window_, W, H));
    rnd_state = 777;
    clear_world();
    create_world();
    initHmRender();
    setHmRenderLighting(&MORNING[0][0]);
  }
  static void TearDownTestSuite() {
    shutdownHmRender();
    close_d3d();
  }
  void SetUp() override { ASSERT_TRUE(d3d_device_open()); }
  static void* window_;
};
void* HmRenderGlTest::window_ = nullptr;

// A colour texel: the cell's colour, with how burnt it is (the overlay's
// alpha) in place of the colour's alpha.
uint32_t colorTexel(int i) { return (hm_surface[i].color & 0x00FFFFFFu) | (hm_surface[i].overlay & 0xFF000000u); }

TEST_F(HmRenderGlTest, RefreshPutsEveryCellColourAndOverlayAtItsTexel) {
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      SurfaceCell& s = hm_surface[hm_index(x, z)];
      s.color = 0xFF000000u | uint32_t(x) << 16 | uint32_t(z) << 8 | uint32_t((x * 7 + z) & 255);
      s.overlay = uint32_t((x + z) & 255) << 24 | uint32_t(z) << 16 | uint32_t(x) << 8 | 0x5Au;
    }
  markHmRenderUpload();
  publishCamera(Camera{{0, 30, 0}, 0, -0.5f});
  prepareHmRender(0.0f);
  const std::vector<uint32_t> color = readTexture(HMR_TEX_COLOR);
  ASSERT_EQ(color.size(), size_t(HMAP_CELLS));
  int wrong = 0;
  for (int i = 0; i < HMAP_CELLS; i++) wrong += color[i] != colorTexel(i);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(color[hm_index(200, 3)], 0x00C8037Bu | uint32_t(203) << 24);
}

TEST_F(HmRenderGlTest, NormalMapCarriesSurfaceHeightAndSlope) {
  // A ramp rising 0.25 per cell along x (broken at the map seam), with water
  // of depth 1 on the cells of columns 40..60.
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const int i = hm_index(x, z);
      hm_height[i] = hm_target_height[i] = 0.25f * float(x) - 30.0f;
      hm_water[i].depth = x >= 40 && x <= 60 ? 1.0f : 0.0f;
    }
  markHmRenderUpload();
  publishCamera(Camera{{0, 30, 0}, 0, -0.5f});
  prepareHmRender(0.0f);
  const std::vector<uint32_t> normal = readTexture(HMR_TEX_NORMAL);
  ASSERT_EQ(normal.size(), size_t(1024 * 1024));
  // Texel 4 x of the normal map lies on cell corner x.
  const int z = 100;
  for (int x : {10, 30, 50, 100, 200}) {
    const uint32_t t = normal[size_t(4 * z) * 1024 + size_t(4 * x)];
    const float expect = 0.25f * float(x) - 30.0f + (x >= 40 && x <= 60 ? 1.0f : 0.0f);
    EXPECT_NEAR(normalMapHeight(t), expect, 0.01f) << x;
  }
  // Away from the water's steps the slope of 0.25 gives n = (-0.5, 2, 0) / |.|.
  const uint32_t t = normal[size_t(4 * z) * 1024 + size_t(4 * 100 + 2)];
  const float nx = float((t >> 16) & 0xFF) / 255.0f * 2.0f - 1.0f;
  const float nz = float((t >> 8) & 0xFF) / 255.0f * 2.0f - 1.0f;
  EXPECT_NEAR(nx, -0.5f / std::sqrt(4.25f), 0.01f);
  EXPECT_NEAR(nz, 0.0f, 0.01f);
  // On open flat-ish ground facing +x the horizon towards -x is the ramp.
  const std::vector<uint32_t> aperture = readTexture(HMR_TEX_APERTURE);
  const uint32_t a = aperture[hm_index(100, z)];
  const float towardsMinusX = float(a & 0xFF) / 255.0f;   // blue: -x
  const float towardsPlusX = float((a >> 16) & 0xFF) / 255.0f;  // red: +x
  EXPECT_NEAR(towardsPlusX, 0.25f / std::sqrt(1.0625f), 0.02f) << "rising ground ahead";
  EXPECT_NEAR(towardsMinusX, 0.0f, 0.01f) << "falling ground behind";
  clear_world();
  memcpy(hm_water_prev, hm_water, sizeof(hm_water));
}

TEST_F(HmRenderGlTest, DrawsLandAndWaterAroundTheCamera) {
  rnd_state = 777;
  clear_world();
  create_world();
  initHmRender();  // a second initialisation replaces the first
  setHmRenderLighting(&MORNING[0][0]);
  // Scorch marks ahead of the camera, as fireballs leave them.
  for (const float* c : {(const float[2]){11.0f, 42.0f}, (const float[2]){14.5f, 39.0f}, (const float[2]){7.0f, 46.0f}})
    for (int z = -3; z <= 3; z++)
      for (int x = -3; x <= 3; x++) {
        const float dx = float(floor_to_int(c[0]) + x) - c[0], dz = float(floor_to_int(c[1]) + z) - c[1];
        const float t = 1.0f - (dx * dx + dz * dz) / 4.0f;
        if (t <= 0.0f) continue;
        SurfaceCell& sc = hm_surface[hm_index(floor_to_int(c[0]) + x, floor_to_int(c[1]) + z)];
        sc.overlay = pack_color(Float4{0.1f, 0.1f, 0.1f, t});
      }
  const Camera cam{{20.0f, 0.0f, 30.0f}, 0.6f, -0.35f};
  Camera high = cam;
  high.pos[1] = max_height_in_square(cam.pos[0], 0.0f, cam.pos[2], 4.0f, true) + 14.0f;

  std::vector<uint32_t> dry = drawFrame(high, 0.0f, "hmrender_dry");
  Camera close{{16.0f, 0.0f, 34.0f}, 0.6f, -0.55f};
  close.pos[1] = max_height_in_square(close.pos[0], 0.0f, close.pos[2], 3.0f, true) + 5.0f;
  drawFrame(close, 0.0f, "hmrender_close", true);
  writeShot("hmrender_colors", readTexture(HMR_TEX_COLOR), 256, 256);
  writeShot("hmrender_aperture", readTexture(HMR_TEX_APERTURE), 256, 256);
  EXPECT_EQ(hm_render_cpu.wetQuads, 0);
  // The lower half of the view is land; the top rows see past it.
  int landBelow = 0, clearAbove = 0;
  for (int y = H / 2; y < H; y++)
    for (int x = 0; x < W; x++) landBelow += dry[size_t(y) * W + x] != CLEAR;
  for (int x = 0; x < W; x++) clearAbove += dry[x] == CLEAR;
  EXPECT_GT(landBelow, W * (H / 2) * 9 / 10);
  EXPECT_GT(clearAbove, W / 2);

  // Flood, let it run off into the valleys, and draw again.
  add_water_everywhere(1.0f);
  for (int i = 0; i < 60; i++) {
    advanceHmRender(0.05f);
    ease_terrain(0.05f);
    update_water(0.05f);
  }
  std::vector<uint32_t> wet = drawFrame(high, 0.02f, "hmrender_wet");
  EXPECT_GT(hm_render_cpu.wetQuads, 0);
  int changed = 0;
  for (size_t i = 0; i < wet.size(); i++) changed += wet[i] != dry[i];
  EXPECT_GT(changed, W * H / 20);

  // From above, for the overall look.
  Camera above{{20.0f, 0.0f, 30.0f}, 0.3f, -1.1f};
  above.pos[1] = max_height_in_square(above.pos[0], 0.0f, above.pos[2], 4.0f, true) + 60.0f;
  drawFrame(above, 0.0f, "hmrender_above", true);
  drawFrame(high, 0.02f, "hmrender_wet_sky", true);
}

// Seen from above, the land covers every pixel: no crack opens where the
// near patches meet the folded ones, where the centre block meets the outer
// land, or between the outer land's near and distant parts, for cameras at
// whole, half and odd cell positions.
TEST_F(HmRenderGlTest, LandFromAboveHasNoCracksAtBlockEdges) {
  const float spots[][2] = {{0.3f, -0.4f}, {10.5f, 20.49f}, {-7.2f, 3.9f}, {63.0f, -90.0f}};
  int shot = 0;
  for (const auto& spot : spots)
    for (float yaw : {0.3f, 2.0f}) {
      SCOPED_TRACE(testing::Message() << spot[0] << ", " << spot[1] << " yaw " << yaw);
      Camera cam{{spot[0], 0.0f, spot[1]}, yaw, -1.5f};
      cam.pos[1] = max_height_in_square(spot[0], 0.0f, spot[1], 60.0f, true) + 30.0f;
      const std::string name = "hmrender_from_above_" + std::to_string(shot++);
      const std::vector<uint32_t> px = drawFrame(cam, 0.0f, name.c_str());
      int holes = 0, first = -1;
      for (size_t i = 0; i < px.size(); i++)
        if (px[i] == CLEAR) {
          holes++;
          if (first < 0) first = int(i);
        }
      EXPECT_EQ(holes, 0) << "the first at pixel " << first % W << ", " << first / W;
    }
}

TEST_F(HmRenderGlTest, StepRefreshRedrawsOnlyChangedCellsAndKeepsTheRest) {
  for (int i = 0; i < HMAP_CELLS; i++) hm_surface[i].overlay = 0x40000000u | uint32_t(i);
  markHmRenderUpload();
  publishCamera(Camera{{0, 30, 0}, 0, -0.5f});
  prepareHmRender(0.0f);
  // A step scorches two cells and floods one.
  hm_surface[hm_index(9, 9)].overlay = 0xFF1A1A1Au;
  hm_surface[hm_index(250, 3)].overlay = 0xC0202020u;
  hm_water[hm_index(40, 40)].depth += 3.0f;
  const float flooded = hm_height[hm_index(40, 40)] + hm_water[hm_index(40, 40)].depth;
  advanceHmRender(0.05f);
  prepareHmRender(0.0f);
  const std::vector<uint32_t> color = readTexture(HMR_TEX_COLOR);
  int wrong = 0;
  for (int i = 0; i < HMAP_CELLS; i++) wrong += color[i] != colorTexel(i);
  EXPECT_EQ(color[hm_index(9, 9)] >> 24, 0xFFu);
  EXPECT_EQ(wrong, 0);
  const std::vector<uint32_t> normal = readTexture(HMR_TEX_NORMAL);
  EXPECT_NEAR(normalMapHeight(normal[size_t(4 * 40) * 1024 + 4 * 40]), flooded, 0.01f) << "maps remade";
}

TEST_F(HmRenderGlTest, ApertureTexelsSitOnTheCellsTheyDescribe) {
  // A lone peak of height 10 on a flat plain: the peak sees an open sky, and
  // each neighbour sees the peak as its horizon towards it, steeper nearer.
  clear_world();
  memcpy(hm_water_prev, hm_water, sizeof(hm_water));
  hm_height[hm_index(100, 60)] = hm_target_height[hm_index(100, 60)] = 10.0f;
  markHmRenderUpload();
  publishCamera(Camera{{0, 30, 0}, 0, -0.5f});
  prepareHmRender(0.0f);
  const std::vector<uint32_t> a = readTexture(HMR_TEX_APERTURE);
  auto channel = [&](int x, int z, int shift) { return float((a[hm_index(x, z)] >> shift) & 0xFF) / 255.0f; };
  const int RED = 16, GREEN = 8, BLUE = 0, ALPHA = 24;  // +x, +z, -x, -z
  for (int shift : {RED, GREEN, BLUE, ALPHA}) EXPECT_EQ(channel(100, 60, shift), 0.0f) << shift;
  EXPECT_NEAR(channel(99, 60, RED), 10.0f / std::sqrt(101.0f), 0.01f);
  EXPECT_NEAR(channel(101, 60, BLUE), 10.0f / std::sqrt(101.0f), 0.01f);
  EXPECT_NEAR(channel(100, 59, GREEN), 10.0f / std::sqrt(101.0f), 0.01f);
  EXPECT_NEAR(channel(100, 61, ALPHA), 10.0f / std::sqrt(101.0f), 0.01f);
  EXPECT_NEAR(channel(103, 60, BLUE), 10.0f / std::sqrt(109.0f), 0.01f);
  EXPECT_EQ(channel(101, 60, RED), 0.0f) << "away from the peak the plain is open";
  EXPECT_EQ(channel(110, 61, BLUE), 0.0f) << "off the peak's row";
}

// Channels of two texels differ by at most one step.
bool nearlyEqual(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d > 1 || d < -1) return false;
  }
  return true;
}

TEST_F(HmRenderGlTest, StepRefreshOfNormalAndApertureMapsMatchesAFullRefresh) {
  rnd_state = 99;
  clear_world();
  create_world();
  memcpy(hm_water_prev, hm_water, sizeof(hm_water));
  markHmRenderUpload();
  publishCamera(Camera{{0, 30, 0}, 0, -0.5f});
  prepareHmRender(0.0f);
  struct Edit {
    int x, z;
  } edits[] = {{120, 70}, {3, 200}};  // in the middle, and next to the map's edge
  for (const Edit& e : edits) {
    for (int dz = -2; dz <= 2; dz++)
      for (int dx = -2; dx <= 2; dx++) hm_height[hm_index(e.x + dx, e.z + dz)] += 40.0f;  // seen far around
    hm_water[hm_index(e.x + 4, e.z)].depth += 2.0f;
    advanceHmRender(0.05f);
    prepareHmRender(0.0f);
    const std::vector<uint32_t> stepNormal = readTexture(HMR_TEX_NORMAL);
    const std::vector<uint32_t> stepAperture = readTexture(HMR_TEX_APERTURE);
    markHmRenderUpload();
    prepareHmRender(0.0f);
    const std::vector<uint32_t> fullNormal = readTexture(HMR_TEX_NORMAL);
    const std::vector<uint32_t> fullAperture = readTexture(HMR_TEX_APERTURE);
    int normalDiff = 0, apertureDiff = 0;
    for (size_t i = 0; i < fullNormal.size(); i++) normalDiff += !nearlyEqual(stepNormal[i], fullNormal[i]);
    for (size_t i = 0; i < fullAperture.size(); i++) apertureDiff += !nearlyEqual(stepAperture[i], fullAperture[i]);
    EXPECT_EQ(normalDiff, 0) << e.x << "," << e.z;
    EXPECT_EQ(apertureDiff, 0) << e.x << "," << e.z;
    // The raised block shows in both maps.
    EXPECT_NEAR(normalMapHeight(fullNormal[size_t(4 * e.z) * 1024 + size_t(4 * e.x)]),
                hm_height[hm_index(e.x, e.z)] + hm_water[hm_index(e.x, e.z)].depth, 0.01f);
  }
}

TEST_F(HmRenderGlTest, DeviceResetThenMarkRefillsTheTextures) {
  for (int i = 0; i < HMAP_CELLS; i++) hm_surface[i].color = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  markHmRenderUpload();
  publishCamera(Camera{{0, 30, 0}, 0, -0.5f});
  prepareHmRender(0.0f);
  ASSERT_TRUE(resize_d3d(W / 2, H / 2, false));
  // The render textures came back empty; the mark refills them.
  markHmRenderUpload();
  prepareHmRender(0.0f);
  const std::vector<uint32_t> color = readTexture(HMR_TEX_COLOR);
  int wrong = 0;
  for (int i = 0; i < HMAP_CELLS; i++) wrong += color[i] != colorTexel(i);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
