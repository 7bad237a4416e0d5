// Terrain renderer through the render layer (needs a display; run it under
// xvfb-run): times the texture refresh of one step and the frame's
// preparation and draw at 640 x 360 and 1280 x 720, and prints the frames
// per second that the land and water alone would allow.
//   bench_hmrender_gpu [frames [width height]]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "hmFarLand.h"
#include "hmRender.h"
#include "platform/gl/gl_context.h"
#include "render/d3d_render.h"
#include "world/hmGen.h"
#include "world/hmRandom.h"
#include "world/hmWater.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
// CPU time of the whole process (the software rasteriser's threads
// included): on a loaded machine a steadier measure of the work than the
// wall clock.
double processCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) * 1e-6;
}

// Waits for the device to finish what it was given: reads one texture back.
void finish() {
  uint32_t px[256 * 256];
  read_texture_pixels(hmRenderTexture(HMR_TEX_COLOR), 0, px, sizeof(px));
}

void publishCamera(float x, float y, float z, float yaw, float pitch) {
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  const float r0[3] = {cy, 0, sy}, r1[3] = {sy * sp, cp, -cy * sp}, r2[3] = {-sy * cp, sp, cy * cp};
  const float p[3] = {x, y, z};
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
  const float c4[4] = {x, y, z, 1}, c5[4] = {1, 0, 0, 0};
  set_vs_constants(4, c4, 1);
  set_vs_constants(5, c5, 1);
  setHmRenderCamera(x, y, z);
}

void run(int w, int h, int frames) {
  void* window = gl_test_window_create(w, h);
  if (!window || !init_d3d(window, w, h)) {
    printf("no device at %dx%d\n", w, h);
    exit(1);
  }
  initHmRender();
  const float camY = max_height_in_square(20.0f, 0.0f, 30.0f, 4.0f, true) + 12.0f;
  publishCamera(20.0f, camY, 30.0f, 0.6f, -0.3f);
  prepareHmRender(0.0f);  // first refresh, warm-up
  set_scene_target();
  drawHmRender(0.0f);
  finish();

  // A full refresh (new world, device reset), then steps of flowing water:
  // each step's refresh redraws only the cells that changed.
  double full = 0, step = 0, prepare = 0, draw = 0;
  for (int i = 0; i < frames; i++) {
    markHmRenderUpload();
    Clock::time_point t0 = Clock::now();
    prepareHmRender(0.0f);
    finish();
    full += msSince(t0);

    ease_terrain(0.05f);
    update_water(0.05f);
    advanceHmRender(0.05f);
    t0 = Clock::now();
    prepareHmRender(0.0f);
    finish();
    step += msSince(t0);

    t0 = Clock::now();
    prepareHmRender(0.01f);
    prepare += msSince(t0);
    t0 = Clock::now();
    set_scene_target();
    clear_all(0xFF203040u);
    drawHmRender(0.01f);
    finish();
    uint32_t px;
    read_scene_pixels(&px, 4);
    draw += msSince(t0);
  }
  full /= frames;
  step /= frames;
  prepare /= frames;
  draw /= frames;
  // The refresh frames also prepared the meshes.
  const double fullRefresh = full - prepare, stepRefresh = step - prepare;
  const double frame = prepare + draw;
  printf("%4dx%-4d  wet quads %5d  full refresh %6.1f ms  step refresh %6.1f ms  prepare %5.2f ms  draw %6.1f ms"
         "  -> %5.1f fps without refresh, %5.1f fps with a step refresh every frame\n",
         w, h, hm_render_cpu.wetQuads, fullRefresh, stepRefresh, prepare, draw, 1000.0 / frame,
         1000.0 / (frame + stepRefresh));

  // The land beyond the window: the same frame drawn with and without it,
  // from the camera above and from high up looking out to the horizon.
  struct View {
    const char* name;
    float height, pitch;
  } views[] = {{"low", 12.0f, -0.3f}, {"high", 160.0f, -0.45f}};
  for (const View& view : views) {
    publishCamera(20.0f, camY - 12.0f + view.height, 30.0f, 0.6f, view.pitch);
    double best[2] = {1e30, 1e30}, bestCpu[2] = {1e30, 1e30};
    for (int i = 0; i < frames; i++)
      for (int far = 0; far < 2; far++) {
        hmf_enabled = far == 1;
        const Clock::time_point t0 = Clock::now();
        const double c0 = processCpuMs();
        set_scene_target();
        clear_all(0xFF203040u);
        drawHmRender(0.01f);
        uint32_t px;
        read_scene_pixels(&px, 4);
        best[far] = std::min(best[far], msSince(t0));
        bestCpu[far] = std::min(bestCpu[far], processCpuMs() - c0);
      }
    hmf_enabled = true;
    printf("%4dx%-4d  %-4s view: draw %6.1f ms (cpu %6.1f) without the far land, %6.1f ms (cpu %6.1f) with it"
           " (best of %d)\n",
           w, h, view.name, best[0], bestCpu[0], best[1], bestCpu[1], frames);
  }
  shutdownHmRender();
  close_d3d();
  gl_test_window_destroy(window);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? atoi(argv[1]) : 10;
  rnd_state = 4242;
  clear_world();
  create_world();
  add_water_everywhere(1.0f);
  for (int i = 0; i < 100; i++) {
    ease_terrain(0.05f);
    update_water(0.05f);
  }
  // A size given on the command line measures only that one.
  if (argc > 3) {
    run(atoi(argv[2]), atoi(argv[3]), frames);
    return 0;
  }
  run(640, 360, frames);
  run(1280, 720, frames);
  return 0;
}
