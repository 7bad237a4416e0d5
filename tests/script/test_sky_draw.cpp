// The sky quad drawn by the real render layer into the scene target (a
// window test: it needs a display). A script with plain colours makes each
// part of the sky recognisable: zenith blue, horizon green, below red.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gl/gl_context.h"
#include "render/d3d_render.h"
#include "script/sqVMReload.h"
#include "scriptTestUtil.h"
#include "sky.h"

namespace {

constexpr int W = 320;
constexpr int H = 240;
constexpr float FOV = 1.2915436464758039f;
constexpr uint32_t CLEAR = 0xFFFF00FF;

int red(uint32_t p) { return (p >> 16) & 255; }
int green(uint32_t p) { return (p >> 8) & 255; }
int blue(uint32_t p) { return p & 255; }

class SkyDraw : public testing::Test {
 protected:
  TempFolder tmp;

  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    static void* window = gl_test_window_create(W, H);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(init_d3d(window, W, H));
    setScriptFolder(tmp.folder().c_str());
    tmp.write("sky.nut",
              "function get_sky_colors(a) {\n"
              "  return [[1, 1, 1], [0, 0, 0], [0, 0, 0], [0, 0, 1], [0, 1, 0],\n"
              "          [0, 1, 0], [0, 0, 0], [1, 0, 0], [0, 0.5, 8], [0, 0, 1]]\n"
              "}\n");
    initSky();
  }
  void TearDown() override {
    if (!getenv("DISPLAY")) return;
    shutdownSky();
    close_d3d();
    setScriptFolder(nullptr);
  }

  // The camera at pos looking along +z: what the frame composition sets
  // before the sky draws.
  std::vector<uint32_t> drawFrom(float x, float y, float z) {
    const Matrix4 camera = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
    const D3DMatrix view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-x, -y, -z, 1}}};
    set_view(view);
    set_projection(FOV, (float)W / H, 0.1f, 1500.0f);
    D3DMatrix vp;
    get_view_projection(&vp);
    set_vs_constants(0, &vp.m[0][0], 4);
    const float shared[2][4] = {{x, y, z, 1}, {1, 0, 0, 0}};
    set_vs_constants(4, &shared[0][0], 2);
    set_scene_target();
    clear_all(CLEAR);
    drawSky(camera);
    std::vector<uint32_t> px((size_t)W * H);
    EXPECT_TRUE(read_scene_pixels(px.data(), (int)px.size() * 4));
    return px;
  }
};

TEST_F(SkyDraw, QuadFillsTheScreenWithZenithHorizonAndGround) {
  setSunDirection({0, 1, 0, 0});  // overhead: its glow stays out of view
  for (float height : {0.0f, 40.0f}) {
    SCOPED_TRACE(height);
    const std::vector<uint32_t> px = drawFrom(3, height, -7);
    int uncovered = 0;
    for (uint32_t p : px) uncovered += p == CLEAR;
    EXPECT_EQ(uncovered, 0);
    // Rows are top-down: the top looks 37 degrees up, the middle at the
    // horizon, the bottom 37 degrees down, where the sky shows the hazed world
    // beyond the drawn land (the haze colour, red here), not yet the colour
    // straight below (blue).
    const uint32_t top = px[W / 2], middle = px[(H / 2) * W + W / 2], bottom = px[(H - 1) * W + W / 2];
    EXPECT_GT(blue(top), 150);
    EXPECT_LT(green(top), 100);
    EXPECT_LT(red(top), 10);
    EXPECT_GT(green(middle), 200);
    EXPECT_LT(red(middle), 10);
    EXPECT_GT(red(bottom), 240);
    EXPECT_LT(green(bottom) + blue(bottom), 10);
    // Left and right edges match the middle column: the sky depends only on
    // the height of the view direction here.
    EXPECT_EQ(green(px[(H / 2) * W]), green(px[(H / 2) * W + W - 1]));
  }
}

TEST_F(SkyDraw, TheSunShowsWhereItIs) {
  // Sun low in front: its glow (horizon towards the sun, green here) and a
  // white-hot disc are added around the view centre's direction.
  tmp.write("sky.nut",
            "function get_sky_colors(a) {\n"
            "  return [[1, 1, 1], [0, 0, 0], [0, 0, 0], [0, 0, 0.2], [0, 0, 0.2],\n"
            "          [0.5, 0, 0], [4, 4, 4], [0, 0, 0], [0, 2.0, 8], [0, 0, 0]]\n"
            "}\n");
  tmp.shiftTime("sky.nut", 10);
  // Files of earlier tests' folders (gone by now) are taken off first.
  for (int i = 0; i < 100 && skyScriptMachine().filesChanged(); i++) checkSkyReload();
  setSunDirection({0, 0.1f, 1, 0});
  const std::vector<uint32_t> px = drawFrom(0, 0, 0);
  // The sun's direction is 5.7 degrees up: about 19 pixels above the centre.
  const int sunRow = H / 2 - 19;
  const uint32_t disc = px[sunRow * W + W / 2];
  EXPECT_GT(red(disc), 240);
  EXPECT_GT(green(disc), 240);
  EXPECT_GT(blue(disc), 240);
  // Far from the sun, at the same height: no disc, only sky.
  const uint32_t side = px[sunRow * W + 5];
  EXPECT_LT(green(side), 40);
}

}  // namespace
