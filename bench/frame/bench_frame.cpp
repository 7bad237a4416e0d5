// The game's whole frame on the device (run it under xvfb-run): the world of
// seed 12345 seen from a fixed camera, one simulation step before every frame
// (so every frame also refreshes the terrain textures, as at low frame
// rates). Prints the best and the median wall time of every pass over the
// frames, measured between device waits, the median processor time of the
// process over the same span (steadier on a loaded machine), and the frame
// rate the best wall times add up to; with --shot writes the last frame as a PNG, for comparing
// pictures before and after a change.
//   bench_frame [frames [width height]] [--view N] [--scale P] [--aa] [--nolook] [--shot FILE.png]
// --aa turns the anti-aliasing on (the player's default is off), --nolook the
// post-effect's look off (a plain copy into the back buffer).
// Views: 0 low over the land towards the hills, 1 high above looking down,
// 2 along a valley towards the horizon, 3 view 0 after a flood (a metre of
// water everywhere, 3 s of flow), for the water's cost.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/appFrame.h"
#include "app/input.h"
#include "app/settings.h"
#include "app/timer.h"
#include "cont/dynArray.h"
#include "font/font.h"
#include "gameFrame.h"
#include "gameState.h"
#include "hmMap.h"
#include "hmRender.h"
#include "platform/gl/gl_context.h"
#include "render/d3d_render.h"
#include "screenshot.h"
#include "sky.h"

namespace {

struct View {
  float x, z, heightAbove, yaw, pitch;
  bool flood;
};
const View VIEWS[] = {
    {20.0f, 30.0f, 6.0f, 0.6f, -0.15f, false},
    {-40.0f, 10.0f, 60.0f, 2.0f, -0.9f, false},
    {80.0f, -60.0f, 12.0f, -2.2f, -0.05f, false},
    {20.0f, 30.0f, 6.0f, 0.6f, -0.15f, true},
};

constexpr uint64_t SEED = 12345;
constexpr float STEP = 0.05f;

struct PassTimes {
  const char* name;
  dynArray<double> ms, cpu;
};

double median(dynArray<double>& v) {
  std::sort(v.begin(), v.begin() + v.count());
  return v[v.count() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 20, width = 1280, height = 720, view = 0, scale = 100;
  bool antiAliasing = false, look = true;
  const char* shot = nullptr;
  int positional = 0;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
      shot = argv[++i];
    } else if (strcmp(argv[i], "--aa") == 0) {
      antiAliasing = true;
    } else if (strcmp(argv[i], "--nolook") == 0) {
      look = false;
    } else if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::clamp(atoi(argv[++i]), 25, 100);
    } else if (strcmp(argv[i], "--view") == 0 && i + 1 < argc) {
      view = std::clamp(atoi(argv[++i]), 0, (int)(sizeof VIEWS / sizeof VIEWS[0]) - 1);
    } else {
      const int v = atoi(argv[i]);
      if (positional == 0) frames = std::max(1, v);
      if (positional == 1) width = std::max(16, v);
      if (positional == 2) height = std::max(16, v);
      positional++;
    }
  }

  timerInit();
  void* window = gl_test_window_create(width, height);
  if (!window || !init_d3d(window, width, height)) {
    printf("no device at %dx%d\n", width, height);
    return 1;
  }
  set_scene_scale(scale);
  loadFont();
  linkGameFrame();
  gameHooks.initSky = initSky;
  gameHooks.shutdownSky = shutdownSky;
  gameHooks.updateSky = updateSky;
  setHmRenderLightingSource(skyLightingVectors);
  appSettings().antiAliasing = antiAliasing;
  appSettings().postEffect = look;
  setWorldSeed(SEED);
  initGameWorld();

  // Dev mode with an inactive window: the steps run the world (water,
  // easing, sky) and leave the camera where it is put.
  gameMode.devMode = true;
  setWindowActive(false);
  const View& v = VIEWS[view];
  const float ground = max_height_in_square(v.x, 0.0f, v.z, 2.0f, true);
  camera.position = camera.prevPosition = Vec4{v.x, ground + v.heightAbove, v.z, 1};
  camera.yaw = v.yaw;
  camera.pitch = v.pitch;

  // Water settles for a few seconds before the measured frames.
  if (v.flood) add_water_everywhere(1.0f);
  for (int i = 0; i < 60; i++) gameUpdate(STEP);
  render_frame(0.0f);
  present_frame();

  gpu_timing_enable(true);
  GpuPassMean means[MAX_GPU_PASSES];
  gpu_pass_take(means, MAX_GPU_PASSES, nullptr);  // drop the warm-up
  PassTimes passes[MAX_GPU_PASSES];
  int passCount = 0;
  for (int f = 0; f < frames; f++) {
    gameUpdate(STEP);
    discardInputEvents();
    render_frame(0.0f);
    present_frame();
    gpu_pass_end();
    const int n = gpu_pass_take(means, MAX_GPU_PASSES, nullptr);
    for (int i = 0; i < n; i++) {
      int k = 0;
      while (k < passCount && strcmp(passes[k].name, means[i].name) != 0) k++;
      if (k == passCount) passes[passCount++].name = means[i].name;
      passes[k].ms.push(means[i].wallMs);
      passes[k].cpu.push(means[i].cpuMs);
    }
  }
  gpu_timing_enable(false);

  printf("%dx%d at render scale %d%%, view %d, anti-aliasing %s, look %s, %d frames, one step before each\n", width,
         height, scale, view, antiAliasing ? "on" : "off", look ? "on" : "off", frames);
  printf("%-10s %9s %9s %9s\n", "pass", "wall best", "wall med", "cpu med");
  double bestSum = 0, medianSum = 0, cpuSum = 0;
  for (int k = 0; k < passCount; k++) {
    const double m = median(passes[k].ms), c = median(passes[k].cpu);
    const double best = passes[k].ms[0];
    bestSum += best;
    medianSum += m;
    cpuSum += c;
    printf("%-10s %9.2f %9.2f %9.2f\n", passes[k].name, best, m, c);
  }
  printf("%-10s %9.2f %9.2f %9.2f  -> %.1f fps at the best wall times\n", "total", bestSum, medianSum, cpuSum,
         1000.0 / bestSum);
  printf("(cpu: processor time of all the process's threads, the software device's included; with more\n"
         " cores than the device uses, the wall time is about cpu / cores)\n");

  if (shot) {
    int w = 0, h = 0, pitch = 0;
    const void* pixels = capture_front_buffer(&w, &h, &pitch);
    dynArray<uint8_t> rgba;
    rgba.resize(w * h * 4);
    if (pixels) convertCaptureToRgba(pixels, w, h, pitch, rgba.begin());
    const bool ok = pixels && savePng(shot, w, h, 4, rgba.begin(), w * 4);
    release_capture();
    printf("%s %s (%dx%d)\n", ok ? "wrote" : "could not write", shot, w, h);
  }

  shutdownGameWorld();
  releaseFont();
  close_d3d();
  gl_test_window_destroy(window);
  return 0;
}
