// The resource tables: limits, texture kinds and locks, buffers, vertex
// declarations, instancing and draw failures.
#include <cstring>
#include <functional>

#include "render_test_util.h"

using ::testing::HasSubstr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

struct TableCase {
  const char* what;
  std::function<void*()> create;
  std::function<void(void*)> release;
  std::function<int()> count;
  const char* limitMessage;
};

const TableCase TABLES[] = {
    {"texture", [] { return (void*)create_managed_texture(1, 1); },
     [](void* h) { release_texture(static_cast<TextureHandle>(h)); }, texture_count, "reached MAX_TEXTURES\n"},
    {"vertex buffer", [] { return (void*)create_vertex_buffer(16, BUFFER_STATIC); },
     [](void* h) { release_buffer(static_cast<BufferHandle>(h)); }, vertex_buffer_count,
     "reached MAX_BUFFERS for VB\n"},
    {"index buffer", [] { return (void*)create_index_buffer(8, BUFFER_DYNAMIC); },
     [](void* h) { release_buffer(static_cast<BufferHandle>(h)); }, index_buffer_count,
     "reached MAX_BUFFERS for IB\n"},
};

}  // namespace

// Each table is filled to its limit of 1000, and the 1001st create must fail, print the limit
// message and leave the count unchanged. Handles are compared as pointers, so a handle identifies
// its table entry. After releasing entries 500 and 700, the next two creates return handles[500]
// and then handles[700].
TEST_F(RenderTest, TheThousandAndFirstResourceIsRefused) {
  // This ties the literal 1000 used below to both limits, so changing either limit stops the build
  // instead of silently testing the wrong count.
  static_assert(MAX_TEXTURES == 1000 && MAX_BUFFERS == 1000);
  for (const TableCase& t : TABLES) {
    SCOPED_TRACE(t.what);
    std::vector<void*> handles;
    for (int i = 0; i < 1000; i++) handles.push_back(t.create());
    for (void* h : handles) ASSERT_NE(h, nullptr);
    CaptureStdout();
    // Capturing starts before this create because the refusing call is the one that prints the
    // message.
    EXPECT_EQ(t.create(), nullptr);
    EXPECT_EQ(GetCapturedStdout(), t.limitMessage);
    EXPECT_EQ(t.count(), 1000);
    // A freed entry is the first free one in table order again.
    t.release(handles[500]);
    t.release(handles[700]);
    EXPECT_EQ(t.create(), handles[500]);
    EXPECT_EQ(t.create(), handles[700]);
    // The two re-created entries are the same pointers as handles[500] and handles[700], so this
    // single pass releases everything and the count returns to 0.
    for (void* h : handles) t.release(h);
    EXPECT_EQ(t.count(), 0);
  }
}

// Kinds 1 to 8 are accepted. The values 0, 9 and -1 lie just outside that range on both sides and
// are all refused with the same message. The final count of 0 shows that refused creations leave
// no entry behind.
TEST_F(RenderTest, RenderTextureKindsAndUnknownKinds) {
  for (int kind = 1; kind <= 8; kind++) {
    TextureHandle t = create_render_texture(4, 4, kind);
    ASSERT_NE(t, nullptr) << "kind " << kind;
    // Every kind can be a render target.
    set_target_texture(t, 0);
    clear_color(0xFFFFFFFF);
    release_texture(t);
  }
  for (int kind : {0, 9, -1}) {
    CaptureStdout();
    EXPECT_EQ(create_render_texture(4, 4, kind), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "error creating texture (code 0x8876086C)\n");
  }
  EXPECT_EQ(texture_count(), 0);
}

TEST_F(RenderTest, SingleChannelFormatsSampleOneInTheMissingChannels) {
  // Direct3D fills absent channels with 1 when sampling.
  TextureHandle r32 = create_render_texture(4, 4, TEX_KIND_R32F);
  TextureHandle out = create_render_texture(4, 4, TEX_KIND_A8R8G8B8);
  set_target_texture(r32, 0);
  // In 0xAARRGGBB order this value sets only red.
  clear_color(0x00400000);  // red 0x40, the rest 0
  set_target_texture(out, 0);
  set_shader(load_shader("postfx_none.sh", nullptr));
  set_texture(0, r32);
  const float texelMapping[4] = {0.5f, -0.5f, 0.5f / 4 + 0.5f, 0.5f / 4 + 0.5f};
  set_vs_constants(16, texelMapping, 1);
  draw_fullscreen_quad();
  // Index 5 of the 4-wide output is row 1, column 1. 0xFF40FFFF is alpha 0xFF, red 0x40 from the
  // clear, and green and blue 0xFF.
  EXPECT_EQ(readTexture(out)[5], 0xFF40FFFFu);
}

TEST_F(RenderTest, ManagedTextureLocksSeeTheirLastContents) {
  TextureHandle t = create_managed_texture(5, 3);
  int pitch = 0;
  uint32_t* p = lockTexturePixels(t, &pitch);
  ASSERT_NE(p, nullptr);
  // The pitch is counted in pixels, not bytes: p is a uint32_t pointer and is indexed with the
  // pitch directly.
  EXPECT_EQ(pitch, 5);
  // Pixel i goes to row i / 5, column i % 5. For example, i = 7 lands at p[1 * 5 + 2] = p[7] with
  // the value 0xFF000000 + 0x070E15.
  for (int i = 0; i < 15; i++) p[(i / 5) * pitch + i % 5] = 0xFF000000u + uint32_t(i) * 0x010203;
  unlock_texture(t);
  std::vector<uint32_t> px = readTexture(t);
  for (int i = 0; i < 15; i++) EXPECT_EQ(px[i], 0xFF000000u + uint32_t(i) * 0x010203);
  // A second lock must return the uploaded contents, not blank memory. Only p[7] is rewritten, and
  // px[8] shows that its neighbours survive the upload.
  p = lockTexturePixels(t, &pitch);
  EXPECT_EQ(p[7], 0xFF000000u + 7u * 0x010203);
  p[7] = 0xFFABCDEF;
  unlock_texture(t);
  px = readTexture(t);
  EXPECT_EQ(px[7], 0xFFABCDEFu);
  EXPECT_EQ(px[8], 0xFF000000u + 8u * 0x010203);
}

// A screen texture is a render target, so a CPU lock is refused with a printed message. A null
// handle gives null from the lock and 0 from the release, and this test does not check their
// output.
TEST_F(RenderTest, RenderTexturesCannotBeLocked) {
  TextureHandle t = create_screen_texture();
  int pitch = -1;
  CaptureStdout();
  EXPECT_EQ(lock_texture(t, true, &pitch), nullptr);
  EXPECT_EQ(GetCapturedStdout(), "error locking texture (code 0x8876086C)\n");
  EXPECT_EQ(lock_texture(nullptr, false, &pitch), nullptr);
  EXPECT_EQ(release_texture(nullptr), 0u);
}

TEST_F(RenderTest, BufferLocksRespectRangesAndStaticContents) {
  BufferHandle vb = create_vertex_buffer(64, BUFFER_STATIC);
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(vb->size, 64);
  BufferHandle ib = create_index_buffer(10, BUFFER_STATIC);
  // The index buffer's size is 20 bytes for 10 indices, so its count is in 16-bit indices and its
  // size is in bytes.
  EXPECT_EQ(ib->size, 20);
  // 60 + 8 = 68 runs past the 64-byte buffer, so the lock is refused.
  EXPECT_EQ(lock_buffer(vb, 60, 8), nullptr);  // past the end
  EXPECT_EQ(lock_buffer(nullptr), nullptr);
  void* whole = lock_buffer(vb);
  ASSERT_NE(whole, nullptr);
  // While a buffer is locked, a second lock is refused, so each lock needs its unlock before the
  // buffer can be locked again.
  EXPECT_EQ(lock_buffer(vb), nullptr);  // already locked
  unlock_buffer(vb);

  // A static buffer keeps what a partial lock does not touch: draw two
  // triangles, then recolour only the second through a partial lock.
  ColorVertex v[6] = {{-1, 1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}, {-1, 0, 0.5f, 0xFFFF0000},
                      {0, 0, 0.5f, 0xFF00FF00},  {1, 0, 0.5f, 0xFF00FF00}, {0, -1, 0.5f, 0xFF00FF00}};
  BufferHandle tri = create_vertex_buffer(sizeof v, BUFFER_STATIC);
  memcpy(lock_buffer(tri), v, sizeof v);
  unlock_buffer(tri);
  // The range starts at the fourth vertex and spans three vertices, so only the second triangle is
  // mapped. Its positions are rewritten unchanged and its colour becomes blue.
  ColorVertex* second = static_cast<ColorVertex*>(lock_buffer(tri, 3 * sizeof(ColorVertex), 3 * sizeof(ColorVertex)));
  ASSERT_NE(second, nullptr);
  for (int i = 0; i < 3; i++) second[i] = {v[3 + i].x, v[3 + i].y, v[3 + i].z, 0xFF0000FF};
  unlock_buffer(tri);
  static const VertexElement elements[] = {
      {0, 0, VET_FLOAT3, VEU_POSITION, 0}, {12, 0, VET_D3DCOLOR, VEU_COLOR, 0}, {0, VERTEX_ELEMENT_END, 0, 0, 0}};
  set_vertex_declaration(create_vertex_declaration(elements));
  set_stream(0, tri, 0, sizeof(ColorVertex));
  set_shader(load_shader("rtest_color.sh", nullptr));
  set_scene_target();
  clear_all(0xFF000000);
  draw_prim(D3DPT_TRIANGLELIST, 0, 2);
  std::vector<uint32_t> px = readScene();
  // The top-left pixel lies in the first triangle and keeps its red. The pixel just below and
  // right of the centre lies in the second triangle, which is now blue.
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[(TEST_H / 2) * TEST_W + TEST_W / 2], 0xFF0000FFu);
}

TEST_F(RenderTest, DeclarationOfThirtyOneElementsIsAccepted) {
  VertexElement e[32];
  // Offsets step by 4 bytes, so the single floats sit at 0, 4, ... 120. The usage alternates
  // between VEU_TEXCOORD and 9.
  for (int i = 0; i < 31; i++) e[i] = {int16_t(i * 4), 0, VET_FLOAT1, uint8_t(i % 2 ? 9 : VEU_TEXCOORD), 0};
  // Usage index 0 everywhere keeps the locations valid; repeats alias.
  e[31] = {0, VERTEX_ELEMENT_END, 0, 0, 0};
  VertexDeclHandle d = create_vertex_declaration(e);
  ASSERT_NE(d, nullptr);
  // The count is 31: the end marker is not counted.
  EXPECT_EQ(d->count, 31);
}

TEST_F(RenderTest, DeclarationOfThirtyTwoElementsFailsTheAssertion) {
  VertexElement e[33];
  for (int i = 0; i < 32; i++) e[i] = {int16_t(i * 4), 0, VET_FLOAT1, VEU_TEXCOORD, 0};
  e[32] = {0, VERTEX_ELEMENT_END, 0, 0, 0};
  // The process exits with code 100. The parentheses are escaped because the message is matched as
  // a regular expression.
  EXPECT_EXIT(create_vertex_declaration(e), ::testing::ExitedWithCode(100), "failed ASSERT\\(i<MAX_VDECL_LEN\\)");
}

TEST_F(RenderTest, TheSixtyFifthDeclarationIsFatal) {
  static const VertexElement e[] = {{0, 0, VET_FLOAT3, VEU_POSITION, 0}, {0, VERTEX_ELEMENT_END, 0, 0, 0}};
  // Identical declarations are not shared: each call takes its own entry, so the 65th call finds
  // the table full.
  for (int i = 0; i < 64; i++) ASSERT_NE(create_vertex_declaration(e), nullptr);
  EXPECT_EXIT(create_vertex_declaration(e), ::testing::ExitedWithCode(100), "reached maximum vertex declaration count");
}

TEST_F(RenderTest, InstancingRepeatsStreamZeroPerStreamOneEntry) {
  // One small quad (indexed), three instances offset along x.
  const ColorVertex quad[4] = {{-1, 1, 0.5f, 0xFFFFFF00}, {-0.9f, 1, 0.5f, 0xFFFFFF00}, {-1, 0.9f, 0.5f, 0xFFFFFF00},
                               {-0.9f, 0.9f, 0.5f, 0xFFFFFF00}};
  const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  // These are per-instance x, y offsets that stream 1 supplies with an 8-byte stride. The second
  // POSITION usage (index 1) reads them.
  const float offsets[3][2] = {{0, 0}, {0.5f, 0}, {1.0f, -0.5f}};
  BufferHandle vb = create_vertex_buffer(sizeof quad, BUFFER_STATIC);
  BufferHandle inst = create_vertex_buffer(sizeof offsets, BUFFER_DYNAMIC);
  BufferHandle ib = create_index_buffer(6, BUFFER_STATIC);
  memcpy(lock_buffer(vb), quad, sizeof quad);
  unlock_buffer(vb);
  memcpy(lock_buffer(inst), offsets, sizeof offsets);
  unlock_buffer(inst);
  memcpy(lock_buffer(ib), indices, sizeof indices);
  unlock_buffer(ib);
  static const VertexElement elements[] = {{0, 0, VET_FLOAT3, VEU_POSITION, 0},
                                           {12, 0, VET_D3DCOLOR, VEU_COLOR, 0},
                                           {0, 1, VET_FLOAT2, VEU_POSITION, 1},
                                           {0, VERTEX_ELEMENT_END, 0, 0, 0}};
  set_vertex_declaration(create_vertex_declaration(elements));
  set_stream(0, vb, 0, sizeof(ColorVertex));
  set_stream(1, inst, 0, 8);
  set_indices(ib);
  // The literal's own terminating zero plus the explicit one ends the define list with two zeros.
  set_shader(load_shader("rtest_color.sh", "INST\0"));
  set_scene_target();
  clear_all(0xFF000000);
  set_instancing(3);
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
  // Instancing is reset right after the draw so that later draws are not repeated.
  set_instancing(0);
  std::vector<uint32_t> px = readScene();
  auto at = [&](float cx, float cy) {
    // Clip coordinates are mapped to pixels with y flipped, because row 0 is the top. For example,
    // cx = -0.95 gives x = 0.025 * TEST_W.
    int x = int((cx + 1) / 2 * TEST_W), y = int((1 - cy) / 2 * TEST_H);
    return px[size_t(y) * TEST_W + size_t(x)];
  };
  EXPECT_EQ(at(-0.95f, 0.95f), 0xFFFFFF00u);
  EXPECT_EQ(at(-0.45f, 0.95f), 0xFFFFFF00u);
  EXPECT_EQ(at(0.05f, 0.45f), 0xFFFFFF00u);
  // The quad spans x -1..-0.9 and y 0.9..1. The offsets (0,0), (0.5,0) and (1,-0.5) place its
  // copies under the first three probes. No copy reaches (0.05, 0.95), so that pixel stays the
  // clear colour.
  EXPECT_EQ(at(0.05f, 0.95f), 0xFF000000u);
}

TEST_F(RenderTest, DrawsWithoutTheirBuffersAreFatal) {
  static const VertexElement e[] = {{0, 0, VET_FLOAT3, VEU_POSITION, 0}, {0, VERTEX_ELEMENT_END, 0, 0, 0}};
  set_vertex_declaration(create_vertex_declaration(e));
  set_shader(load_shader("rtest_proj.sh", nullptr));
  BufferHandle vb = create_vertex_buffer(36, BUFFER_STATIC);
  // With no stream 0 set, the draw is fatal.
  EXPECT_EXIT(draw_prim(D3DPT_TRIANGLELIST, 0, 1), ::testing::ExitedWithCode(100),
              "draw_prim failed \\(code 0x8876086C\\)");
  // The 36-byte buffer holds three float3 vertices at a 12-byte stride. Stream 0 is now set, but
  // no index buffer is, so the indexed draw still fails.
  set_stream(0, vb, 0, 12);
  EXPECT_EXIT(draw_indexed(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), ::testing::ExitedWithCode(100),
              "draw_indexed failed \\(code 0x8876086C\\)");
}

TEST_F(RenderTest, SamplerAddressingAndFilterPerStage) {
  // A 2 x 1 texture, black then white, read across u = -0.44 .. 1.31 into
  // an 8 x 1 target: pixel i samples u = i / 4 - 0.4375.
  TextureHandle src = create_managed_texture(2, 1);
  int pitch = 0;
  uint32_t* p = lockTexturePixels(src, &pitch);
  p[0] = 0xFF000000;
  p[1] = 0xFFFFFFFF;
  unlock_texture(src);
  TextureHandle dst = create_render_texture(8, 1, TEX_KIND_A8R8G8B8);
  set_target_texture(dst, 0);
  set_shader(load_shader("postfx_none.sh", nullptr));
  set_texture(0, src);
  const float mapping[4] = {1.0f, 0.0f, 0.5f + 1.0f / 16, 0.5f};
  set_vs_constants(16, mapping, 1);
  // Point filtering makes each output pixel take one whole texel, so the expected values are
  // exact.
  set_texture_filter(0, false);
  constexpr uint32_t B = 0xFF000000, W = 0xFFFFFFFF, BORDER = 0;
  struct Case {
    int address;
    uint32_t expected[8];
  };
  const Case cases[] = {{TEX_ADDRESS_WRAP, {W, W, B, B, W, W, B, B}},
                        {TEX_ADDRESS_CLAMP, {B, B, B, B, W, W, W, W}},
                        {TEX_ADDRESS_BORDER, {BORDER, BORDER, B, B, W, W, BORDER, BORDER}}};
  for (const Case& c : cases) {
    set_texture_address(0, c.address);
    // The distinct clear colour ensures that a pixel the draw failed to write cannot pass by
    // keeping the previous case's result.
    clear_color(0x12345678);
    draw_fullscreen_quad();
    EXPECT_EQ(readTexture(dst), std::vector<uint32_t>(c.expected, c.expected + 8)) << "address " << c.address;
  }
  // Linear filtering halfway between the texel centres gives the mean.
  set_texture_filter(0, true);
  set_texture_address(0, TEX_ADDRESS_CLAMP);
  // With both scale terms 0, every pixel samples u = 0.5. That is halfway between the 2-wide
  // texture's texel centres at 0.25 and 0.75, so linear filtering mixes black and white.
  const float middle[4] = {0.0f, 0.0f, 0.5f, 0.5f};
  set_vs_constants(16, middle, 1);
  draw_fullscreen_quad();
  uint32_t mean = readTexture(dst)[0];
  // Only the green channel is checked, and 1 of rounding either side of 128 is allowed.
  EXPECT_NEAR(int((mean >> 8) & 255), 128, 1);
}

TEST_F(RenderTest, ZeroLevelsMakeAFullChain) {
  TextureHandle t = create_texture(64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  ASSERT_NE(t, nullptr);
  // Halving 64 x 16 down to 1 x 1 gives 64, 32, 16, 8, 4, 2, 1 across and 16, 8, 4, 2, 1, 1, 1
  // down, which is 7 levels. Level 6 is a single pixel.
  EXPECT_EQ(t->allocLevels, 7);
  EXPECT_EQ(readTexture(t, 6).size(), 1u);
  CaptureStdout();
  // A 4 x 4 chain has only 3 levels (4, 2, 1), so asking for 4 is refused.
  EXPECT_EQ(create_texture(4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), nullptr);  // more levels than 4 x 4 has
  EXPECT_EQ(GetCapturedStdout(), "error creating texture (code 0x8876086C)\n");
}
