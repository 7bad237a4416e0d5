// The fixed set of views used to judge how the world looks: for one seed,
// game mode at the start, scorch marks close up, a water globe 0.5 s, 2 s
// and 6 s after it lands, the dev camera high above before and after a flood,
// the dev camera high above the land, and a sunset. Each view is drawn by the
// game's own frame composition (sky script, land, water, missiles) into a
// hidden window and written as a PNG file. Needs a display (xvfb-run).
//   view_set --seed N --out DIR [--size W H]
// For the high view it also measures how well the outermost drawn land
// meets the sky: per screen column, the colour just inside the land's far
// edge against the sky just above it, printed as
//   "edge difference: mean M max X (0..255, COLUMNS columns)"
// and gives exit code 2 when the mean exceeds --edge-limit (default 12).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/appFrame.h"
#include "app/input.h"
#include "app/windowProc.h"
#include "camera.h"
#include "debugVis/debugVis.h"
#include "font/font.h"
#include "gameFrame.h"
#include "gameInput.h"
#include "gameObj.h"
#include "gameState.h"
#include "hmGen.h"
#include "hmMap.h"
#include "hmRandom.h"
#include "hmRender.h"
#include "hmWater.h"
#include "missiles.h"
#include "platform/appPath.h"
#include "platform/gl/gl_context.h"
#include "player.h"
#include "render/d3d_render.h"
#include "screenshot.h"
#include "sky.h"

namespace {

constexpr float STEP = 1.0f / GAME_STEPS_PER_SECOND;
// Key colour the land-only frame is drawn over: never a colour of the land.
constexpr uint32_t KEY_ARGB = 0xFFFF00FFu;
constexpr float DEFAULT_EDGE_LIMIT = 12.0f;

int g_width = 1280, g_height = 720;
std::string g_out;
uint64_t g_seed = 12345;

bool noKeyHeld(int) { return false; }

// Places the camera at p looking along yaw / pitch, still (no interpolation
// between steps).
void placeCamera(Vec4 p, float yaw, float pitch) {
  camera.position = camera.prevPosition = p;
  camera.yaw = yaw;
  camera.pitch = pitch;
  camera.roll = camera.prevRoll = 0;
  camera.zoom = camera.prevZoom = CAMERA_MIN_ZOOM;
  camera.moveLength = camera.prevMoveLength = 0;
  camera.stepCamera = cameraMatrix(1.0f);
  if (currentPlayer) currentPlayer->setPos(p);
}

float surfaceAt(float x, float z) { return max_height_in_square(x, 0.0f, z, 0.5f, true); }

// Draws one frame of the game and reads the scene back as RGBA rows.
void renderFrame(float seconds, std::vector<uint8_t>* rgba) {
  while (!render_frame(seconds)) {
  }
  present_frame();
  std::vector<uint8_t> bgra(size_t(g_width) * g_height * 4);
  if (!read_scene_pixels(bgra.data(), int(bgra.size()))) {
    fprintf(stderr, "can't read the scene back\n");
    exit(1);
  }
  rgba->resize(bgra.size());
  convertCaptureToRgba(bgra.data(), g_width, g_height, g_width * 4, rgba->data());
}

void writeView(const char* name, const std::vector<uint8_t>& rgba) {
  char path[512];
  snprintf(path, sizeof(path), "%s/seed%llu_%s.png", g_out.c_str(), (unsigned long long)g_seed, name);
  if (!savePng(path, g_width, g_height, 4, rgba.data(), g_width * 4)) {
    fprintf(stderr, "can't write %s\n", path);
    exit(1);
  }
  printf("wrote %s\n", path);
}

void shoot(const char* name, float seconds = 0.0f) {
  std::vector<uint8_t> rgba;
  renderFrame(seconds, &rgba);
  writeView(name, rgba);
}

void steps(int n) {
  for (int i = 0; i < n; i++) gameUpdate(STEP);
}

// The land and water alone over the key colour, with the camera of the last
// frame: which pixels show land.
void renderLandMask(std::vector<uint8_t>* mask) {
  prepareHmRender(0.0f);
  set_scene_target();
  clear_all(KEY_ARGB);
  drawHmRender(0.0f);
  std::vector<uint32_t> px(size_t(g_width) * g_height);
  read_scene_pixels(px.data(), int(px.size() * 4));
  mask->resize(px.size());
  for (size_t i = 0; i < px.size(); i++) (*mask)[i] = (px[i] & 0x00FFFFFFu) != (KEY_ARGB & 0x00FFFFFFu);
}

// Per column, the land pixel just below the topmost land against the sky two
// rows above it; mean and largest difference (largest channel, 0..255).
void edgeDifference(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& mask, float* mean, float* worst,
                    int* columns) {
  double sum = 0;
  *worst = 0;
  *columns = 0;
  for (int x = 0; x < g_width; x++) {
    int top = -1;
    for (int y = 0; y < g_height; y++)
      if (mask[size_t(y) * g_width + x]) {
        top = y;
        break;
      }
    if (top < 3 || top + 1 >= g_height) continue;  // land up to the top: no edge in this column
    const uint8_t* land = &rgba[(size_t(top + 1) * g_width + x) * 4];
    const uint8_t* sky = &rgba[(size_t(top - 2) * g_width + x) * 4];
    float d = 0;
    for (int c = 0; c < 3; c++) d = std::max(d, std::fabs(float(land[c]) - float(sky[c])));
    sum += d;
    *worst = std::max(*worst, d);
    (*columns)++;
  }
  *mean = *columns ? float(sum / *columns) : 0.0f;
}

void releaseMissiles() {
  for (int i = 0; i < GameObj::instances.count(); i++)
    if (GameObj::instances[i] != currentPlayer) GameObj::instances[i]->release();
  collectReleased();
}

// A new world from the seed, as the game builds its first one.
void newWorld() {
  releaseMissiles();
  rnd_state = g_seed;
  clear_world();
  create_world();
  markHmRenderUpload();
  hmrInitFlow();
  setSunDirection(normalize3(Vec4{0.0f, 1.0f, 3.0f, 0.0f}));
}

// The player at the start, as a new player sees the world.
Vec4 startPosition() {
  const float ground = surfaceAt(0.0f, 0.0f);
  return Vec4{0.0f, ground + 2.5f, 0.0f, 1.0f};
}

}  // namespace

int main(int argc, char** argv) {
  float edgeLimit = DEFAULT_EDGE_LIMIT;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--seed") && i + 1 < argc)
      g_seed = strtoull(argv[++i], nullptr, 10);
    else if (!strcmp(argv[i], "--out") && i + 1 < argc)
      g_out = argv[++i];
    else if (!strcmp(argv[i], "--size") && i + 2 < argc) {
      g_width = atoi(argv[++i]);
      g_height = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--edge-limit") && i + 1 < argc)
      edgeLimit = float(atof(argv[++i]));
    else {
      fprintf(stderr, "usage: view_set --seed N --out DIR [--size W H] [--edge-limit L]\n");
      return 1;
    }
  }
  if (g_out.empty() || g_width < 64 || g_height < 64) {
    fprintf(stderr, "usage: view_set --seed N --out DIR [--size W H] [--edge-limit L]\n");
    return 1;
  }

  platform_install_path_resolver();
  gameKeyDownNow = noKeyHeld;
  setWindowActive(false);  // no keys, no mouse look: the views are placed
  void* window = gl_test_window_create(g_width, g_height);
  if (!window || !init_d3d(window, g_width, g_height)) {
    fprintf(stderr, "no device at %dx%d\n", g_width, g_height);
    return 1;
  }
  loadFont();
  linkGameFrame();
  gameHooks.initSky = initSky;
  gameHooks.shutdownSky = shutdownSky;
  gameHooks.updateSky = updateSky;
  gameHooks.setSunDirection = setSunDirection;
  setHmRenderLightingSource(skyLightingVectors);
  setWorldSeed(g_seed);
  initGameWorld();
  hmrInitFlow();

  // 1. Game mode at the start, looking a little down along +z.
  gameMode.devMode = false;
  const Vec4 start = startPosition();
  placeCamera(start, 0.0f, -0.12f);
  steps(1);
  shoot("start");

  // Close up: two fireballs' scorch marks on the ground beside the start,
  // seen from just above.
  {
    const Vec4 spot{0.0f, surfaceAt(0.0f, 6.0f), 6.0f, 1.0f};
    for (float dx : {0.0f, 1.6f}) {
      const Vec4 from{spot.x + dx, spot.y + 6.0f, spot.z, 1.0f};
      new Fireball(from, Vec4{0.0f, -1.0f, 0.0f, 0.0f}, currentPlayer);
      for (int i = 0; i < 40 && Fireball::instances.count() > 0; i++) steps(1);
    }
    const float eyeX = spot.x + 0.8f, eyeZ = spot.z - 3.5f;
    const Vec4 eye{eyeX, std::max(spot.y + 3.2f, surfaceAt(eyeX, eyeZ) + 2.0f), eyeZ, 1.0f};
    const Vec4 dir = normalize3(Vec4{spot.x + 0.8f, spot.y, spot.z, 1.0f} - eye);
    placeCamera(eye, 0.0f, std::asin(std::clamp(dir.y, -1.0f, 1.0f)));
    steps(1);
    shoot("scorch");
  }

  // 2. A water globe cast from above the start 24 cells ahead and down;
  // views 0.5 s, 2 s and 6 s after it lands, from where it was cast.
  {
    const Vec4 target{0.0f, surfaceAt(0.0f, 24.0f), 24.0f, 1.0f};
    const Vec4 eye{0.0f, std::max(start.y, target.y + 4.0f) + 16.0f, 0.0f, 1.0f};
    const Vec4 dir = normalize3(target - eye);
    placeCamera(eye, 0.0f, std::asin(std::clamp(dir.y, -1.0f, 1.0f)) + 0.12f);
    new Waterball(eye + dir * 2.0f, dir, currentPlayer);
    int flight = 0;
    while (Waterball::instances.count() > 0 && flight < 200) {
      steps(1);
      flight++;
    }
    printf("water globe landed after %d steps\n", flight);
    steps(10);
    shoot("globe_0.5s", 0.025f);
    steps(30);
    shoot("globe_2s", 0.025f);
    steps(80);
    shoot("globe_6s", 0.025f);
  }

  // 3. The dev camera high above the land, looking out to the horizon.
  int status = 0;
  {
    gameMode.devMode = true;
    placeCamera(Vec4{0.0f, 160.0f, 0.0f, 1.0f}, 0.6f, -0.45f);
    steps(1);
    std::vector<uint8_t> rgba, mask;
    renderFrame(0.0f, &rgba);
    writeView("high", rgba);
    renderLandMask(&mask);
    float mean = 0, worst = 0;
    int columns = 0;
    edgeDifference(rgba, mask, &mean, &worst, &columns);
    printf("edge difference: mean %.1f max %.1f (0..255, %d columns)\n", mean, worst, columns);
    if (columns > 0 && mean > edgeLimit) status = 2;
  }

  // The same after a flood (a metre of water everywhere, 3 s of flow): the
  // water of the land beyond the window meets the window's own.
  {
    add_water_everywhere(1.0f);
    steps(60);
    shoot("high_flooded");
  }

  // 4. Sunset: the sun low in the west, the camera low, looking towards it.
  {
    gameMode.devMode = true;
    newWorld();
    const Vec4 sunDir = normalize3(Vec4{-1.0f, 0.06f, 0.25f, 0.0f});
    setSunDirection(sunDir);
    const Vec4 eye{0.0f, surfaceAt(0.0f, 0.0f) + 14.0f, 0.0f, 1.0f};
    // Yaw 0 looks along +z; the viewing direction is (-sin yaw, ., cos yaw).
    placeCamera(eye, std::atan2(-sunDir.x, sunDir.z), -0.08f);
    steps(1);
    shoot("sunset");
  }

  shutdownGameWorld();
  releaseFont();
  close_d3d();
  gl_test_window_destroy(window);
  return status;
}
