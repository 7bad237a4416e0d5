// The device: creation and close, resize and reset, frame pacing, targets
// and their orientation, culling, projection and depth.
#include <cmath>

#include "platform/gl/gl_context.h"

#include "render_test_util.h"

using ::testing::HasSubstr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Colours as 0xAARRGGBB words, the layout readScene and readTexture return.
constexpr uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, BLACK = 0xFF000000;

TEST_F(RenderTest, InitLogsTheSizeAndCloseTwiceIsHarmless) {
  // SetUp already opened the device; closing first lets the capture hold the init log.
  close_d3d();
  CaptureStdout();
  ASSERT_TRUE(init_d3d(window(), TEST_W, TEST_H));
  close_d3d();
  close_d3d();
  std::string out = GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("init d3d ok (320x240)\n"));
  // Only the open device logs its close.
  size_t first = out.find("close d3d\n");
  ASSERT_NE(first, std::string::npos);
  // Searching again from just past the first match finds no second line, so the second close
  // printed nothing.
  EXPECT_EQ(out.find("close d3d\n", first + 1), std::string::npos);
  EXPECT_FALSE(d3d_device_open());
  // With no device, these calls report failure rather than going ahead.
  EXPECT_FALSE(render_frame(0));
  EXPECT_FALSE(resize_d3d(100, 100, false));
  EXPECT_NE(present_frame(), D3D_OK);

  // Failed creations leave the device closed, and a later one still works.
  EXPECT_FALSE(init_d3d(nullptr, TEST_W, TEST_H));
  // A width of 1 << 20 is refused as well, leaving the device closed.
  EXPECT_FALSE(init_d3d(window(), 1 << 20, 64));
  EXPECT_FALSE(d3d_device_open());
  // Reopening leaves the state SetUp would, for the later close in TearDown.
  EXPECT_TRUE(init_d3d(window(), TEST_W, TEST_H));
}

namespace {
// Counts reset callbacks; each test that uses it zeroes it first, and TearDown unhooks the
// callback.
int g_resets = 0;
void countReset() { g_resets++; }
}  // namespace

TEST_F(RenderTest, ResizeToTheCurrentStateDoesNothing) {
  g_resets = 0;
  set_device_reset_callback(countReset);
  CaptureStdout();
  // Zero sizes and the current size are accepted without any log line or reset, so a zero
  // dimension acts here as unchanged.
  EXPECT_TRUE(resize_d3d(0, 0, false));
  EXPECT_TRUE(resize_d3d(TEST_W, TEST_H, false));
  EXPECT_TRUE(resize_d3d(TEST_W, 0, false));
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(g_resets, 0);
}

TEST_F(RenderTest, ResizeRemakesDefaultPoolTexturesAndKeepsManagedOnes) {
  TextureHandle screen = create_screen_texture();
  TextureHandle fixed = create_render_texture(64, 32, TEX_KIND_A8R8G8B8);
  TextureHandle managed = create_managed_texture(8, 8);
  BufferHandle dynamicVb = create_vertex_buffer(256, BUFFER_DYNAMIC);
  BufferHandle staticIb = create_index_buffer(16, BUFFER_STATIC);
  // Screen and render textures are the ones re-made; the managed texture must survive as it is.
  ASSERT_TRUE(screen && fixed && managed && dynamicVb && staticIb);

  int pitch = 0;
  uint32_t* p = lockTexturePixels(managed, &pitch);
  ASSERT_NE(p, nullptr);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) p[y * pitch + x] = 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 30);
  unlock_texture(managed);
  std::vector<uint32_t> managedBefore = readTexture(managed);
  set_target_texture(fixed, 0);
  // Filled green before the reset, so an all-zero read afterwards shows the texture was re-made
  // rather than kept.
  clear_color(GREEN);
  EXPECT_EQ(readTexture(fixed)[0], GREEN);

  g_resets = 0;
  set_device_reset_callback(countReset);
  // An unchanged count shows textures are re-made behind their handles rather than added.
  int texturesBefore = texture_count();
  CaptureStdout();
  ASSERT_TRUE(resize_d3d(400, 300, false));
  std::string out = GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("=== resizing d3d to 400x300 windowed\n"));
  EXPECT_THAT(out, HasSubstr("resized d3d to 400x300 windowed\n"));
  EXPECT_EQ(g_resets, 1);
  EXPECT_EQ(screen_width(), 400);
  EXPECT_EQ(screen_height(), 300);
  EXPECT_EQ(texture_count(), texturesBefore);

  int w = 0, h = 0;
  get_texture_size(screen, &w, &h);
  // The screen texture takes the new size, while the fixed render texture keeps 64 x 32.
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  get_texture_size(fixed, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  // Zero means every byte is zero, alpha included.
  for (uint32_t px : readTexture(fixed)) ASSERT_EQ(px, 0u) << "a re-made render texture comes back empty";
  EXPECT_EQ(readTexture(managed), managedBefore);
  // The dynamic buffer was re-made behind the same handle.
  EXPECT_NE(dynamicVb->buf, 0u);
  EXPECT_NE(lock_buffer(dynamicVb), nullptr);
  unlock_buffer(dynamicVb);
  // The new size is the scene's too.
  set_scene_target();
  clear_all(BLUE);
  std::vector<uint32_t> scene = readScene();
  EXPECT_EQ(scene.size(), size_t(400 * 300));
  // The last pixel being blue shows that the clear covered the full 400 x 300.
  EXPECT_EQ(scene.back(), BLUE);
}

TEST_F(RenderTest, FailedResetRefusesFramesUntilAGoodOne) {
  CaptureStdout();
  // The oversized reset fails and logs its code; frames are then refused.
  EXPECT_FALSE(resize_d3d(1 << 20, 64, false));
  EXPECT_THAT(GetCapturedStdout(), HasSubstr("Reset failed (code 0x8876086C)\n"));
  EXPECT_FALSE(render_frame(0));
  // Going back to the old size must really reset, not return early.
  EXPECT_TRUE(resize_d3d(TEST_W, TEST_H, false));
  EXPECT_TRUE(render_frame(0));
}

namespace {
FencePoll g_answer[2];
int g_polls[2];
int g_draws = 0;
float g_seconds = -1;
// Stands in for the real fence query of ring slot ring, counting each poll and returning the
// scripted answer.
FencePoll testPoll(int ring) {
  g_polls[ring]++;
  return g_answer[ring];
}
// Records the seconds value render_frame passes through.
void countDraw(float s) {
  g_draws++;
  g_seconds = s;
}
}  // namespace

TEST_F(RenderTest, RenderFrameDeclinesWhileTwoFramesAreInFlight) {
  g_answer[0] = g_answer[1] = FENCE_DONE;
  g_polls[0] = g_polls[1] = 0;
  g_draws = 0;
  set_fence_poll_hook(testPoll);
  set_frame_draw_callback(countDraw);
  // A fresh device starts at ring slot 0, and each accepted frame flips it.
  ASSERT_EQ(frame_ring_index(), 0);
  EXPECT_TRUE(render_frame(0.01f));
  EXPECT_EQ(frame_ring_index(), 1);
  EXPECT_TRUE(render_frame(0.02f));
  EXPECT_EQ(frame_ring_index(), 0);
  EXPECT_EQ(g_draws, 2);
  // The callback receives render_frame's own argument.
  EXPECT_FLOAT_EQ(g_seconds, 0.02f);

  // The frame of two frames ago is unfinished: no drawing, the ring stays.
  for (FencePoll refusal : {FENCE_BUSY, FENCE_LOST}) {
    // Only slot 0, the one the next frame would reuse, answers with a refusal.
    g_answer[0] = refusal;
    EXPECT_FALSE(render_frame(0.03f));
    EXPECT_EQ(frame_ring_index(), 0);
    EXPECT_EQ(g_draws, 2);
  }
  // Each render_frame polls only the slot it is about to use. Slot 0 was polled for the first
  // frame and the two refusals, giving 3; slot 1 only for the second frame.
  EXPECT_EQ(g_polls[0], 3);
  EXPECT_EQ(g_polls[1], 1);
  // Any other answer lets the frame go ahead.
  g_answer[0] = FENCE_FAILED;
  EXPECT_TRUE(render_frame(0.04f));
  EXPECT_EQ(frame_ring_index(), 1);
  EXPECT_EQ(g_draws, 3);
}

TEST_F(RenderTest, RealFencesLetFramesThroughOnceTheGpuIsDone) {
  for (int i = 0; i < 4; i++) {
    EXPECT_TRUE(render_frame(0));
    EXPECT_EQ(present_frame(), D3D_OK);
    // Waiting for the driver makes every fence signalled before the next poll.
    set_scene_target();
    // The pixels are discarded; the readback is only there to wait for the GPU.
    readScene();
  }
}

namespace {
// Clip space has y up, so (-1, 1)–(0, 0) is the top-left quarter. The other two quarters keep the
// black clear.
void drawQuadrants() {
  set_scene_target();
  clear_all(BLACK);
  drawColorRect(-1, 1, 0, 0, RED);   // top-left quarter
  drawColorRect(0, 0, 1, -1, BLUE);  // bottom-right quarter
}
}  // namespace

TEST_F(RenderTest, ScenePixelsHaveTheTopLeftOriginAndExactEdges) {
  drawQuadrants();
  std::vector<uint32_t> px = readScene();
  // Row-major with the top row first and a stride of TEST_W.
  auto at = [&](int x, int y) { return px[size_t(y) * TEST_W + size_t(x)]; };
  struct Case {
    int x, y;
    uint32_t color;
  };
  // Pairs straddle the centre at (160, 120): (159, 119) is red, while one step right or down is
  // black. This shows that neither quad bleeds by a pixel.
  const Case cases[] = {{0, 0, RED},
                        {TEST_W / 2 - 1, TEST_H / 2 - 1, RED},
                        {TEST_W / 2, TEST_H / 2 - 1, BLACK},
                        {TEST_W / 2 - 1, TEST_H / 2, BLACK},
                        {TEST_W / 2, TEST_H / 2, BLUE},
                        {TEST_W - 1, TEST_H - 1, BLUE},
                        {TEST_W - 1, 0, BLACK},
                        {0, TEST_H - 1, BLACK}};
  for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.color) << c.x << "," << c.y;
}

TEST_F(RenderTest, ResolveCopyAndCaptureReproduceTheSceneExactly) {
  // A one-pixel checker in the middle shows any half-texel error of the copy
  // as blended pixels.
  TextureHandle image = create_screen_texture();
  ShaderHandle copy = load_shader("postfx_none.sh", nullptr);
  drawQuadrants();
  set_scene_target();
  std::vector<ColorVertex> checker;
  // A 40 x 40 patch at x 140–179, y 100–139; only squares where x + y is even are drawn.
  for (int y = 100; y < 140; y++)
    for (int x = 140; x < 180; x++) {
      if ((x + y) & 1) continue;
      // Pixel edges are mapped to clip space, with y flipped because row 0 is the top.
      float x0 = float(x) / TEST_W * 2 - 1, x1 = float(x + 1) / TEST_W * 2 - 1;
      float y0 = 1 - float(y) / TEST_H * 2, y1 = 1 - float(y + 1) / TEST_H * 2;
      // Green carries x and blue y, so (140, 100) gives 0xFF008C64.
      uint32_t c = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
      ColorVertex quad[6] = {{x0, y0, 0.5f, c}, {x1, y0, 0.5f, c}, {x0, y1, 0.5f, c},
                             {x1, y0, 0.5f, c}, {x1, y1, 0.5f, c}, {x0, y1, 0.5f, c}};
      checker.insert(checker.end(), quad, quad + 6);
    }
  drawColorTriangles(checker.data(), int(checker.size()));
  std::vector<uint32_t> scene = readScene();
  EXPECT_EQ(scene[100 * TEST_W + 140], 0xFF008C64u);
  // (141, 100) is odd, so it is skipped; it lies in the top-left quarter, which is red.
  EXPECT_EQ(scene[100 * TEST_W + 141], RED);  // a gap of the checker shows the quadrant

  resolve_scene(image);
  EXPECT_EQ(readTexture(image), scene);

  set_back_buffer_target();
  set_shader(copy);
  set_texture(0, image);
  set_texture_address(0, TEX_ADDRESS_CLAMP);
  // Scale 0.5, −0.5 and offsets of 0.5 plus half a texel per axis go to register 16 of the copy
  // shader. A wrong half-texel shows as blended checker pixels.
  const float texelMapping[4] = {0.5f, -0.5f, 0.5f / TEST_W + 0.5f, 0.5f / TEST_H + 0.5f};
  set_vs_constants(16, texelMapping, 1);
  draw_fullscreen_quad();
  ASSERT_EQ(present_frame(), D3D_OK);

  int w = 0, h = 0, pitch = 0;
  const uint8_t* cap = static_cast<const uint8_t*>(capture_front_buffer(&w, &h, &pitch));
  ASSERT_NE(cap, nullptr);
  ASSERT_EQ(w, TEST_W);
  ASSERT_EQ(h, TEST_H);
  EXPECT_EQ(pitch, TEST_W * 4);
  // Memory order B, G, R, A: the top-left pixel is red.
  EXPECT_EQ(cap[0], 0);
  EXPECT_EQ(cap[1], 0);
  EXPECT_EQ(cap[2], 255);
  EXPECT_EQ(cap[3], 255);
  int mismatches = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t c;
      // memcpy reads an unaligned little-endian word, giving the same 0xAARRGGBB layout as the
      // scene vector.
      memcpy(&c, cap + y * pitch + x * 4, 4);
      // Every mismatch is counted, but only the first five are reported.
      if (c != scene[size_t(y) * TEST_W + size_t(x)] && mismatches++ < 5)
        ADD_FAILURE() << x << "," << y << std::hex << " capture " << c << " scene " << scene[size_t(y) * TEST_W + size_t(x)];
    }
  EXPECT_EQ(mismatches, 0);
  release_capture();
}

// At a smaller scene scale the scene targets shrink, the scene is drawn at
// that size and the resolve scales it up to the full-size image.
TEST_F(RenderTest, SceneScaleDrawsSmallerAndResolvesToFullSize) {
  TextureHandle image = create_screen_texture();
  struct Case {
    int percent, sceneW, sceneH;
  } cases[] = {{50, TEST_W / 2, TEST_H / 2}, {25, TEST_W / 4, TEST_H / 4}, {100, TEST_W, TEST_H}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    ASSERT_TRUE(set_scene_scale(c.percent));
    EXPECT_EQ(scene_width(), c.sceneW);
    EXPECT_EQ(scene_height(), c.sceneH);
    EXPECT_EQ(screen_width(), TEST_W);
    drawQuadrants();
    resolve_scene(image);
    std::vector<uint32_t> px = readTexture(image);
    ASSERT_EQ(px.size(), size_t(TEST_W) * TEST_H);
    auto at = [&](int x, int y) { return px[size_t(y) * TEST_W + size_t(x)]; };
    // Well inside each quadrant the colour is exact; only the seams blend.
    EXPECT_EQ(at(TEST_W / 4, TEST_H / 4), RED);
    EXPECT_EQ(at(3 * TEST_W / 4, 3 * TEST_H / 4), BLUE);
    EXPECT_EQ(at(3 * TEST_W / 4, TEST_H / 4), BLACK);
    // Corner pixels are also exact after upscaling, so edges are clamped rather than wrapped.
    EXPECT_EQ(at(0, 0), RED);
    EXPECT_EQ(at(TEST_W - 1, TEST_H - 1), BLUE);
  }
  // The scale lasts across a reset to another size.
  ASSERT_TRUE(set_scene_scale(50));
  // A screen of 160 x 120 at 50 % gives a scene of 80, which is TEST_W / 4.
  ASSERT_TRUE(resize_d3d(TEST_W / 2, TEST_H / 2, false));
  EXPECT_EQ(scene_width(), TEST_W / 4);
  ASSERT_TRUE(set_scene_scale(100));
  ASSERT_TRUE(resize_d3d(TEST_W, TEST_H, false));
  EXPECT_EQ(scene_width(), TEST_W);
  release_texture(image);
}

// Scene textures follow the scene's size (divided, rounded up) through
// render-scale changes and resets; the resolve copies into one texel for
// texel, the scene's depth binds only beside a target of the scene's size,
// and copy_texture copies only between textures of one size and format.
TEST_F(RenderTest, SceneTexturesFollowTheSceneSize) {
  TextureHandle image = create_scene_texture(1, TEX_KIND_A8R8G8B8);
  TextureHandle quarter = create_scene_texture(4, TEX_KIND_R16F);
  TextureHandle screen = create_screen_texture();
  ASSERT_NE(image, nullptr);
  ASSERT_NE(quarter, nullptr);
  // A divisor of 0 is refused with a null handle.
  EXPECT_EQ(create_scene_texture(0, TEX_KIND_A8R8G8B8), nullptr);
  auto expectSize = [](TextureHandle t, int w, int h) {
    int tw = 0, th = 0;
    get_texture_size(t, &tw, &th);
    EXPECT_EQ(tw, w);
    EXPECT_EQ(th, h);
  };
  struct Case {
    int percent, screenW, screenH, sceneW, sceneH;
  } cases[] = {{50, TEST_W, TEST_H, TEST_W / 2, TEST_H / 2},
               {30, TEST_W, TEST_H, 96, 72},
               {100, TEST_W / 2, TEST_H / 2, TEST_W / 2, TEST_H / 2},
               {100, TEST_W, TEST_H, TEST_W, TEST_H}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    // Only the third and fourth cases change the screen size.
    if (screen_width() != c.screenW) {
      ASSERT_TRUE(resize_d3d(c.screenW, c.screenH, false));
    }
    ASSERT_TRUE(set_scene_scale(c.percent));
    expectSize(image, c.sceneW, c.sceneH);
    // Divisor 4 rounds up with (w + 3) / 4; for example, 96 x 72 gives 24 x 18.
    expectSize(quarter, (c.sceneW + 3) / 4, (c.sceneH + 3) / 4);
    drawQuadrants();
    resolve_scene(image);
    EXPECT_EQ(readTexture(image), readScene());
    EXPECT_TRUE(set_target_texture_scene_depth(image));
    // The screen texture matches the scene size only at 100 %, including on the half-size screen.
    EXPECT_EQ(set_target_texture_scene_depth(screen), c.percent == 100);
    TextureHandle other = create_scene_texture(1, TEX_KIND_A8R8G8B8);
    EXPECT_TRUE(copy_texture(image, other));
    EXPECT_EQ(readTexture(other), readTexture(image));
    // image and quarter differ in both size and format, so the copy is refused.
    EXPECT_FALSE(copy_texture(image, quarter));
    release_texture(other);
  }
  set_back_buffer_target();
  release_texture(screen);
  release_texture(quarter);
  release_texture(image);
}

TEST_F(RenderTest, CullingRemovesCounterClockwiseFaces) {
  // Clockwise on screen (y down): top-left, top-right, bottom-left.
  const ColorVertex cw[3] = {{-1, 1, 0.5f, RED}, {1, 1, 0.5f, RED}, {-1, -1, 0.5f, RED}};
  // Swapping the last two vertices reverses the winding.
  const ColorVertex ccw[3] = {cw[0], cw[2], cw[1]};
  struct Case {
    const ColorVertex* tri;
    bool cull;
    bool visible;
  };
  const Case cases[] = {{cw, true, true}, {ccw, true, false}, {cw, false, true}, {ccw, false, true}};
  for (const Case& c : cases) {
    set_scene_target();
    clear_all(BLACK);
    set_cull(c.cull);
    drawColorTriangles(c.tri, 3);
    // Pixel 0 is the top-left corner, inside the triangle covering the top-left half.
    EXPECT_EQ(readScene()[0], c.visible ? RED : BLACK) << (c.tri == cw ? "cw" : "ccw") << " cull " << c.cull;
  }
}

TEST_F(RenderTest, ProjectionIsLeftHandedWithDepthZeroToOne) {
  const float fov = 1.2915436f, aspect = 4.0f / 3.0f, zn = 0.1f, zf = 1500.0f;
  set_projection(fov, aspect, zn, zf);
  // With row vectors the translation sits in row 3, adding 5 to every z.
  D3DMatrix view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}};  // the world moves 5 ahead
  set_view(view);
  D3DMatrix vp;
  get_view_projection(&vp);
  auto clipDepth = [&](float z) {
    // Row vector (0, 0, z, 1) times V x P.
    float cz = z * vp.m[2][2] + vp.m[3][2], cw = z * vp.m[2][3] + vp.m[3][3];
    return cz / cw;
  };
  // The left-handed projection gives depth q − q·zn / z. At view z 10 (world 5) that is q · (1 −
  // zn / 10).
  const float q = zf / (zf - zn);
  EXPECT_NEAR(clipDepth(zn - 5), 0.0f, 1e-6f);
  EXPECT_NEAR(clipDepth(zf - 5), 1.0f, 1e-5f);
  EXPECT_NEAR(clipDepth(5), q * (1 - zn / 10), 1e-6f);
  // ys is the cotangent of half the field of view; the x scale divides it by the aspect.
  float ys = 1 / std::tan(fov / 2);
  EXPECT_NEAR(vp.m[0][0], ys / aspect, 1e-5f);
  EXPECT_NEAR(vp.m[1][1], ys, 1e-5f);

  // Drawn through the GPU: only depths inside 0..1 survive clipping, and the
  // depth test keeps the nearer surface whatever the order.
  ShaderHandle proj = load_shader("rtest_proj.sh", nullptr);
  static const VertexElement elements[] = {{0, 0, VET_FLOAT3, VEU_POSITION, 0}, {0, VERTEX_ELEMENT_END, 0, 0, 0}};
  VertexDeclHandle decl = create_vertex_declaration(elements);
  // Six position-only vertices of 12 bytes each.
  BufferHandle vb = create_vertex_buffer(6 * 12, BUFFER_DYNAMIC);
  // The combined matrix fills four constant registers from 0 for rtest_proj.sh.
  set_vs_constants(0, &vp.m[0][0], 4);
  // Culling is off so the plane's winding cannot hide it.
  set_cull(false);
  auto drawPlane = [&](float worldZ, uint32_t argb) {
    float* v = static_cast<float*>(lock_buffer(vb));
    float s = 1000;  // a plane much larger than the view
    const float quad[6][3] = {{-s, s, worldZ}, {s, s, worldZ}, {-s, -s, worldZ},
                              {s, s, worldZ},  {s, -s, worldZ}, {-s, -s, worldZ}};
    memcpy(v, quad, sizeof quad);
    unlock_buffer(vb);
    // The colour is converted to 0–1 floats in pixel constant 0.
    const float color[4] = {float((argb >> 16) & 255) / 255, float((argb >> 8) & 255) / 255, float(argb & 255) / 255, 1};
    set_ps_constants(0, color, 1);
    set_vertex_declaration(decl);
    set_stream(0, vb, 0, 12);
    set_shader(proj);
    draw_prim(D3DPT_TRIANGLELIST, 0, 2);
  };
  struct Case {
    float viewZ;
    bool visible;
  };
  // Half the near distance and 1 % past the far plane are clipped; the distances in between are
  // drawn.
  const Case cases[] = {{zn * 0.5f, false}, {zn * 1.5f, true}, {100, true}, {zf * 0.99f, true}, {zf * 1.01f, false}};
  for (const Case& c : cases) {
    set_scene_target();
    clear_all(BLACK);
    drawPlane(c.viewZ - 5, GREEN);
    // TEST_W * 120 + 160 is the centre pixel (160, 120).
    EXPECT_EQ(readScene()[TEST_W * 120 + 160], c.visible ? GREEN : BLACK) << "view z " << c.viewZ;
  }
  set_scene_target();
  clear_all(BLACK);
  drawPlane(10 - 5, GREEN);
  // The red plane at view z 50 lies behind green, so it fails the depth test.
  drawPlane(50 - 5, RED);
  EXPECT_EQ(readScene()[TEST_W * 120 + 160], GREEN);
  set_depth_test(false);
  // With the depth test off, the same red plane overwrites green.
  drawPlane(50 - 5, RED);
  EXPECT_EQ(readScene()[TEST_W * 120 + 160], RED);
}

TEST_F(RenderTest, RenderTargetTextureGetsItsOwnViewport) {
  TextureHandle small = create_render_texture(16, 8, TEX_KIND_A8R8G8B8);
  set_target_texture(small, 0);
  clear_color(BLACK);
  // Clip x 0..1 is texels 8..15 of the 16-wide target.
  drawColorRect(0, 1, 1, -1, RED);  // right half
  std::vector<uint32_t> px = readTexture(small);
  // px[7] ends the left half of row 0, and px[8] starts the right half.
  EXPECT_EQ(px[7], BLACK);
  EXPECT_EQ(px[8], RED);
  EXPECT_EQ(px[7 * 16 + 15], RED);
}

TEST_F(RenderTest, MessageFramePresentsWhatTheCallbackDraws) {
  // Static, so the capture-less lambda can reach it; reset before each run.
  static bool called;
  called = false;
  render_message_frame([] {
    called = true;
    set_back_buffer_target();
    clear_color(0xFF000A28);
  });
  EXPECT_TRUE(called);
  int w, h, pitch;
  const uint32_t* cap = static_cast<const uint32_t*>(capture_front_buffer(&w, &h, &pitch));
  ASSERT_NE(cap, nullptr);
  // Read as a little-endian word, the first pixel is the cleared colour.
  EXPECT_EQ(cap[0], 0xFF000A28u);
  release_capture();
}

TEST_F(RenderTest, AvailableTextureMemoryIsPositiveAndFallsWithUse) {
  uint32_t before = available_texture_memory();
  EXPECT_GT(before, 0u);
  TextureHandle big = create_render_texture(1024, 1024, TEX_KIND_A8R8G8B8);
  ASSERT_NE(big, nullptr);
  // Allowed to stay equal, not required to drop.
  EXPECT_LE(available_texture_memory(), before);
}

TEST_F(RenderTest, AvailableTextureMemoryWithoutDeviceIsFatal) {
  // With the device closed, the call hits its assertion, which exits with code 100.
  close_d3d();
  EXPECT_EXIT(available_texture_memory(), ::testing::ExitedWithCode(100), "failed ASSERT\\(device\\)");
}

TEST_F(RenderTest, CaptureIsClippedToTheDisplay) {
  // A picture whose every pixel names its own position.
  TextureHandle image = create_managed_texture(TEST_W, TEST_H);
  int pitch = 0;
  uint32_t* p = lockTexturePixels(image, &pitch);
  for (int y = 0; y < TEST_H; y++)
    for (int x = 0; x < TEST_W; x++) p[y * pitch + x] = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
  unlock_texture(image);
  set_back_buffer_target();
  set_shader(load_shader("postfx_none.sh", nullptr));
  set_texture(0, image);
  const float texelMapping[4] = {0.5f, -0.5f, 0.5f / TEST_W + 0.5f, 0.5f / TEST_H + 0.5f};
  set_vs_constants(16, texelMapping, 1);
  // Point filtering makes each screen pixel one exact texel.
  set_texture_filter(0, false);
  draw_fullscreen_quad();
  ASSERT_EQ(present_frame(), D3D_OK);

  // The display is Xvfb's 1280 x 720.
  struct Case {
    int wx, wy;            // window origin on the screen
    int w, h;              // expected clipped size, 0: no capture
    int firstX, firstY;    // image pixel at the start of the capture
  };
  // At (−10, −20), the left and top are cut, so the capture starts at image pixel (10, 20). At
  // (1200, 700) only 80 x 20 is on screen. The last two cases lie wholly off screen.
  const Case cases[] = {{0, 0, TEST_W, TEST_H, 0, 0},
                        {-10, -20, TEST_W - 10, TEST_H - 20, 10, 20},
                        {1200, 700, 80, 20, 0, 0},
                        {1280, 0, 0, 0, 0, 0},
                        {-TEST_W, 0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    gl_test_window_move(window(), c.wx, c.wy);
    int w = -1, h = -1, capPitch = -1;
    const uint32_t* cap = static_cast<const uint32_t*>(capture_front_buffer(&w, &h, &capPitch));
    if (c.w == 0) {
      EXPECT_EQ(cap, nullptr) << c.wx << "," << c.wy;
      continue;
    }
    ASSERT_NE(cap, nullptr) << c.wx << "," << c.wy;
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(cap[0], 0xFF000000u | uint32_t(c.firstX) << 8 | uint32_t(c.firstY));
    // Steps down by the byte pitch to the last row, then to its last pixel.
    const uint32_t* last = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(cap) +
                                                             size_t(h - 1) * size_t(capPitch)) + (w - 1);
    EXPECT_EQ(*last, 0xFF000000u | uint32_t(c.firstX + w - 1) << 8 | uint32_t(c.firstY + h - 1));
  }
  release_capture();
  // The window is shared by all tests, so it is put back at the origin.
  gl_test_window_move(window(), 0, 0);
}

TEST_F(RenderTest, ResolveWithoutTextureFailsTheAssertion) {
  EXPECT_EXIT(resolve_scene(nullptr), ::testing::ExitedWithCode(100), "failed ASSERT\\(tex && tex->tex\\)");
}

TEST_F(RenderTest, PointListsHitTheTexelsTheyAddress) {
  // As the height upload does it: the point for texel (x, y) of an N x N
  // target sits at clip (2x / N - 1, 1 - 2y / N), a Direct3D pixel centre.
  constexpr int N = 16;
  TextureHandle target = create_render_texture(N, N, TEX_KIND_A8R8G8B8);
  set_target_texture(target, 0);
  clear_color(0);
  std::vector<ColorVertex> points;
  for (int y = 0; y < N; y++)
    for (int x = 0; x < N; x++)
      points.push_back({2.0f * x / N - 1, 1 - 2.0f * y / N, 0.5f, 0xFF000000u | uint32_t(x * 16) << 8 | uint32_t(y * 16)});
  static const VertexElement elements[] = {
      {0, 0, VET_FLOAT3, VEU_POSITION, 0}, {12, 0, VET_D3DCOLOR, VEU_COLOR, 0}, {0, VERTEX_ELEMENT_END, 0, 0, 0}};
  BufferHandle vb = create_vertex_buffer(int(points.size() * sizeof(ColorVertex)), BUFFER_DYNAMIC);
  memcpy(lock_buffer(vb), points.data(), points.size() * sizeof(ColorVertex));
  unlock_buffer(vb);
  set_vertex_declaration(create_vertex_declaration(elements));
  set_stream(0, vb, 0, sizeof(ColorVertex));
  set_shader(load_shader("rtest_color.sh", nullptr));
  draw_prim(D3DPT_POINTLIST, 0, N * N);
  std::vector<uint32_t> px = readTexture(target);
  // Point i must land on texel (i % N, i / N) with its exact colour; the first miss stops the
  // loop.
  for (int i = 0; i < N * N; i++) ASSERT_EQ(px[size_t(i)], points[size_t(i)].argb) << "texel " << i % N << "," << i / N;
}
