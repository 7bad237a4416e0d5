#include "render_test_util.h"

#include <cstdio>
#include <cstring>

#include "platform/gl/gl_context.h"

namespace {

void* g_window = nullptr;

// The device and its window end before the process does, so the driver's
// rendering threads are gone when the leak checker stops the world at exit.
class DisplayEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    close_d3d();
    gl_test_window_destroy(g_window);
    g_window = nullptr;
  }
};
const ::testing::Environment* const g_displayEnvironment =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace

void* RenderTest::window() {
  if (!g_window) g_window = gl_test_window_create(TEST_W, TEST_H);
  return g_window;
}

void RenderTest::SetUp() {
  // Death tests re-run the test binary rather than fork a process that has
  // the GL driver's threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_NE(window(), nullptr);
  ASSERT_TRUE(init_d3d(window(), TEST_W, TEST_H));
}

void RenderTest::TearDown() {
  set_fence_poll_hook(nullptr);
  set_frame_draw_callback(nullptr);
  set_device_reset_callback(nullptr);
  close_d3d();
}

void drawColorTriangles(const ColorVertex* v, int vertexCount) {
  static const VertexElement elements[] = {
      {0, 0, VET_FLOAT3, VEU_POSITION, 0}, {12, 0, VET_D3DCOLOR, VEU_COLOR, 0}, {0, VERTEX_ELEMENT_END, 0, 0, 0}};
  VertexDeclHandle decl = create_vertex_declaration(elements);
  ShaderHandle shader = load_shader("rtest_color.sh", nullptr);
  BufferHandle vb = create_vertex_buffer(vertexCount * int(sizeof(ColorVertex)), BUFFER_DYNAMIC);
  ASSERT_NE(vb, nullptr);
  void* p = lock_buffer(vb);
  ASSERT_NE(p, nullptr);
  memcpy(p, v, size_t(vertexCount) * sizeof(ColorVertex));
  unlock_buffer(vb);
  set_vertex_declaration(decl);
  set_stream(0, vb, 0, sizeof(ColorVertex));
  set_shader(shader);
  draw_prim(D3DPT_TRIANGLELIST, 0, vertexCount / 3);
  set_shader(nullptr);
  set_stream(0, nullptr, 0, 0);
  release_buffer(vb);
  release_shader(shader);
}

void drawColorRect(float x0, float y0, float x1, float y1, uint32_t argb, float z) {
  // (x0, y0) top-left, (x1, y1) bottom-right in clip space (y up).
  const ColorVertex v[6] = {{x0, y0, z, argb}, {x1, y0, z, argb}, {x0, y1, z, argb},
                            {x1, y0, z, argb}, {x1, y1, z, argb}, {x0, y1, z, argb}};
  drawColorTriangles(v, 6);
}

std::vector<uint32_t> readScene() {
  std::vector<uint32_t> px(size_t(scene_width()) * size_t(scene_height()));
  EXPECT_TRUE(read_scene_pixels(px.data(), int(px.size() * 4)));
  return px;
}

std::vector<uint32_t> readTexture(TextureHandle tex, int level) {
  int w = 0, h = 0;
  get_texture_size(tex, &w, &h);
  for (int i = 0; i < level; i++) w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  EXPECT_TRUE(read_texture_pixels(tex, level, px.data(), int(px.size() * 4)));
  return px;
}

uint32_t* lockTexturePixels(TextureHandle tex, int* pitchPixels) {
  int pitch = 0;
  void* p = lock_texture(tex, false, &pitch);
  *pitchPixels = pitch / 4;
  return static_cast<uint32_t*>(p);
}

std::string appPath(const char* relative) { return std::string(gl_app_dir()) + relative; }

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    fclose(f);
  }
  return bytes;
}

// Leak checking in sanitizer builds: the system D-Bus library, which SDL's
// video start-up loads, keeps one allocation for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// Sanitizer builds: the leak checker's walk of dynamic TLS can crash on the
// GL driver's threads at exit; without that interception it does not.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
