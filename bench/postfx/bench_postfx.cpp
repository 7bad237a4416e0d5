// The post-effect chain's GPU time per frame (GL timer queries; run under
// xvfb-run) at 1280 x 720 for the four switch states, each as a ratio to the
// plain copy measured in the same run. The states take turns frame by frame
// so that a busy machine slows them alike; the median of each is printed.
//   bench_postfx [frames [SCENE.png [OUT_DIR]]]
// SCENE.png (1280 x 720, e.g. a screenshot with the post-effect off) is the
// picture fed to the chain; without it, a picture of hard-edged shapes over
// a gradient. With OUT_DIR, the chain's output for every state is written
// there as PNG files (to look at the effects on a real picture).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/gl_context.h"
#include "postEffects.h"
#include "render/d3d_render.h"
#include "screenshot.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

constexpr int W = 1280, H = 720;

struct Mode {
  const char* name;
  bool antiAliasing, postEffect;
};
const Mode MODES[] = {{"copy only", false, false}, {"post-effect", false, true}, {"anti-aliasing", true, false},
                      {"both", true, true}};
constexpr int MODE_COUNT = 4;

// A picture with many edges at every angle: dark wedges over a sky-like
// gradient (0xAARRGGBB, rows top-down).
std::vector<uint32_t> syntheticScene() {
  std::vector<uint32_t> px(size_t(W) * H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const float t = float(y) / H;
      uint32_t r = uint32_t(90 + 120 * t), g = uint32_t(120 + 90 * t), b = uint32_t(220 - 60 * t);
      // Wedges: a sawtooth ridge line with slopes that change along x.
      const float ridge = H * 0.45f + 80.0f * std::sin(x * 0.013f) + 30.0f * std::fabs(std::fmod(x * 0.11f, 2.0f) - 1.0f);
      if (y > ridge) r = 40, g = 60, b = 35;
      px[size_t(y) * W + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return px;
}

bool loadPicture(const char* path, std::vector<uint32_t>* px) {
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path, &w, &h, &n, 4);
  if (!data) {
    fprintf(stderr, "can't read %s\n", path);
    return false;
  }
  if (w != W || h != H) {
    fprintf(stderr, "%s is %dx%d, expected %dx%d\n", path, w, h, W, H);
    stbi_image_free(data);
    return false;
  }
  px->resize(size_t(W) * H);
  for (size_t i = 0; i < px->size(); i++) {
    const unsigned char* p = data + i * 4;
    (*px)[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  stbi_image_free(data);
  return true;
}

// Copies the pixels into the scene image, texel for texel.
void loadScene(TextureHandle scene, const std::vector<uint32_t>& px) {
  TextureHandle src = create_managed_texture(W, H);
  int pitch = 0;
  uint8_t* dst = static_cast<uint8_t*>(lock_texture(src, true, &pitch));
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
}

// While writing pictures, the chain's back-buffer passes go to this texture.
TextureHandle g_output = nullptr;

void writeOutputs(const char* dir, TextureHandle* scene, const std::vector<uint32_t>& picture) {
  static PostFxBackend capture;
  capture = postFxDeviceBackend();
  capture.setBackBufferTarget = []() { set_target_texture(g_output, 0); };
  g_output = create_screen_texture();
  std::vector<uint32_t> px(size_t(W) * H);
  std::vector<uint8_t> rgba(px.size() * 4);
  for (const Mode& m : MODES) {
    loadScene(*scene, picture);
    setPostFxBackend(&capture);
    applyPostEffects(scene, m.antiAliasing, m.postEffect);
    setPostFxBackend(nullptr);
    read_texture_pixels(g_output, 0, px.data(), int(px.size() * 4));
    for (size_t i = 0; i < px.size(); i++) {
      rgba[i * 4 + 0] = uint8_t(px[i] >> 16);
      rgba[i * 4 + 1] = uint8_t(px[i] >> 8);
      rgba[i * 4 + 2] = uint8_t(px[i]);
      rgba[i * 4 + 3] = 255;
    }
    std::string name = m.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    const std::string path = std::string(dir) + "/postfx_" + name + ".png";
    if (savePng(path.c_str(), W, H, 4, rgba.data(), W * 4)) printf("wrote %s\n", path.c_str());
  }
  release_texture(g_output);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
  void* window = gl_test_window_create(W, H);
  if (!window || !init_d3d(window, W, H)) {
    printf("no device at %dx%d\n", W, H);
    return 1;
  }
  initPostEffects();
  TextureHandle scene = create_screen_texture();
  std::vector<uint32_t> picture = syntheticScene();
  if (argc > 2 && !loadPicture(argv[2], &picture)) return 1;
  loadScene(scene, picture);

  // Warm-up: every shader once.
  for (const Mode& m : MODES) applyPostEffects(&scene, m.antiAliasing, m.postEffect);

  std::vector<double> ms[MODE_COUNT];
  for (int f = 0; f < frames; f++)
    for (int i = 0; i < MODE_COUNT; i++) {
      gpu_timer_begin();
      applyPostEffects(&scene, MODES[i].antiAliasing, MODES[i].postEffect);
      ms[i].push_back(double(gpu_timer_end()) / 1e6);
    }

  printf("post-effect chain at %dx%d, %d frames per state, GPU time per frame (median, best):\n", W, H, frames);
  double copyMedian = 0;
  for (int i = 0; i < MODE_COUNT; i++) {
    std::sort(ms[i].begin(), ms[i].end());
    const double median = ms[i][ms[i].size() / 2], best = ms[i][0];
    if (i == 0) copyMedian = median;
    printf("  %-14s %8.3f ms  %8.3f ms  x%.2f of the copy\n", MODES[i].name, median, best,
           copyMedian > 0 ? median / copyMedian : 0.0);
  }
  if (copyMedian <= 0) printf("  (no GPU timer on this driver)\n");

  if (argc > 3) writeOutputs(argv[3], &scene, picture);
  shutdownPostEffects();
  release_texture(scene);
  close_d3d();
  gl_test_window_destroy(window);
  return 0;
}
