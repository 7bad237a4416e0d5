// Prints figures for the render layer on the current GL driver:
//   frames per second of clear scene -> resolve -> copy to back buffer ->
//   present, paced by the layer's own two-frame fences;
//   milliseconds per shader pair loaded from the cache;
//   milliseconds per DDS texture loaded.
// Run: xvfb-run -a -s "-screen 0 1280x720x24" build/bin/bench_render
#include <chrono>
#include <cstdio>

#include "platform/gl/gl_context.h"
#include "render/d3d_render.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

TextureHandle g_image = nullptr;
ShaderHandle g_copy = nullptr;

void copyFrame(float) {
  set_scene_target();
  clear_all(0xFF204060);
  resolve_scene(g_image);
  set_back_buffer_target();
  set_shader(g_copy);
  set_texture(0, g_image);
  const float mapping[4] = {0.5f, -0.5f, 0.5f / float(screen_width()) + 0.5f, 0.5f / float(screen_height()) + 0.5f};
  set_vs_constants(16, mapping, 1);
  draw_fullscreen_quad();
}

void frameThroughput(int w, int h) {
  resize_d3d(w, h, false);
  constexpr int FRAMES = 300;
  set_frame_draw_callback(copyFrame);
  int refused = 0;
  double renderMs = 0, presentMs = 0;
  auto t0 = Clock::now();
  for (int drawn = 0; drawn < FRAMES;) {
    auto t1 = Clock::now();
    bool ok = render_frame(0);
    renderMs += msSince(t1);
    if (ok) {
      t1 = Clock::now();
      present_frame();
      presentMs += msSince(t1);
      drawn++;
    } else {
      refused++;
    }
  }
  double ms = msSince(t0);
  printf("copy chain %4dx%-4d: %7.1f frames/s (%.2f ms a frame: render_frame %.2f, present_frame %.2f; %d refused)\n",
         w, h, FRAMES * 1000.0 / ms, ms / FRAMES, renderMs / FRAMES, presentMs / FRAMES, refused);
  set_frame_draw_callback(nullptr);
}

}  // namespace

int main() {
  void* window = gl_test_window_create(1280, 720);
  if (!window || !init_d3d(window, 1280, 720)) {
    fprintf(stderr, "bench_render: no device (run under xvfb-run)\n");
    return 1;
  }
  g_image = create_screen_texture();
  g_copy = load_shader("postfx_none.sh", nullptr);
  frameThroughput(640, 360);
  frameThroughput(1280, 720);

  constexpr int LOADS = 40;
  auto t0 = Clock::now();
  for (int i = 0; i < LOADS; i++) release_shader(load_shader("postfx_none.sh", nullptr));
  printf("shader load:          %7.2f ms a pair\n", msSince(t0) / LOADS);

  for (const char* file : {"detail.dds", "foam.dds"}) {
    constexpr int DDS_LOADS = 10;
    t0 = Clock::now();
    for (int i = 0; i < DDS_LOADS; i++) release_texture(load_dds_texture(file));
    printf("%-10s load:      %7.2f ms\n", file, msSince(t0) / DDS_LOADS);
  }
  close_d3d();
  gl_test_window_destroy(window);
  return 0;
}
