#include "postEffects.h"

#include <utility>

#include "hmGen.h"
#include "misc/log.h"
#include "render/d3d_render.h"
#include "render/d3d_timing.h"

namespace {

// Vertex register of the texel mapping, of the pass's step sizes, and the
// pixel register of the pass constants.
constexpr int TEXEL_MAPPING_REGISTER = 16;
constexpr int STEP_REGISTER = 17;
constexpr int PASS_CONSTANT_REGISTER = 0;

struct ShaderSpec {
  const char* name;
  const char* defines;  // NUL-separated, ended by an empty name; null: none
};
const ShaderSpec SHADERS[PFX_SHADER_COUNT] = {
    {"postfx_art1.sh", nullptr},  {"postfx_main.sh", nullptr}, {"postfx_none.sh", nullptr},
    {"mlaa_edge.sh", nullptr},    {"mlaa_rows.sh", "FIRST\0"}, {"mlaa_rows.sh", nullptr},
    {"mlaa_cols.sh", "FIRST\0"},  {"mlaa_cols.sh", nullptr},   {"mlaa_cols.sh", "FINAL\0"},
    {"mlaa_combine.sh", nullptr},
};

struct PostFxState {
  TextureHandle tex[PFX_TEXTURE_COUNT];
  ShaderHandle shader[PFX_SHADER_COUNT];
  // The switch state of the last frame, for the log line on a change.
  int loggedState = -1;
};
PostFxState g_pfx;

// ---- the render layer behind the backend --------------------------------------------

void deviceProgress(const char* text) { hm_progress(text, -1.0f); }
void deviceTarget(TextureHandle tex) { set_target_texture(tex, 0); }
void deviceAddress(int stage, int mode) { set_texture_address(stage, mode); }
void deviceReleaseTexture(TextureHandle tex) { release_texture(tex); }

const PostFxBackend DEVICE_BACKEND = {
    create_screen_texture, deviceReleaseTexture, load_shader,      release_shader, deviceProgress,
    set_wireframe,         deviceTarget,         set_back_buffer_target, set_shader, set_texture,
    deviceAddress,         set_vs_constants,     set_ps_constants, clear_color,    set_color_write,
    draw_fullscreen_quad,  get_texture_size,
};
const PostFxBackend* g_backend = &DEVICE_BACKEND;

// The pass geometry: w and h are the scene image's size in pixels.
struct PassSize {
  float w, h;
};

PassSize sizeOf(TextureHandle sceneImage) {
  int w = 0, h = 0;
  g_backend->textureSize(sceneImage, &w, &h);
  return PassSize{(float)w, (float)h};
}

// Maps the full-screen quad's clip positions to the centres of the texels.
void setTexelMapping(PassSize s) {
  const float mapping[4] = {0.5f, -0.5f, 0.5f / s.w + 0.5f, 0.5f / s.h + 0.5f};
  g_backend->setVsConstants(TEXEL_MAPPING_REGISTER, mapping, 1);
}

void setStep(float x, float y, float z, float w) {
  const float step[4] = {x, y, z, w};
  g_backend->setVsConstants(STEP_REGISTER, step, 1);
}

void setPassConstant(float x, float y, float z, float w) {
  const float c0[4] = {x, y, z, w};
  g_backend->setPsConstants(PASS_CONSTANT_REGISTER, c0, 1);
}

TextureHandle& workTexture(PostFxTextureId id) { return g_pfx.tex[id]; }

// Eight passes along the rows: P ends up with, per pixel, the lengths of
// the run of horizontal edges to its left and right (red, green).
void searchRows(PassSize s) {
  TextureHandle& P = workTexture(PFX_TEX_P);
  TextureHandle& R = workTexture(PFX_TEX_R);
  g_backend->setShader(g_pfx.shader[PFX_ROWS_FIRST]);
  g_backend->setTexture(0, workTexture(PFX_TEX_E));
  for (int d = 1; d < MLAA_MAX_REACH; d *= 2) {
    g_backend->setTargetTexture(R);
    if (d > 1) g_backend->setTexture(1, P);
    setStep(1.0f / s.w, 0, (float)d / s.w, 0);
    setPassConstant((float)d / MLAA_MAX_REACH, 0, 0, 0);
    if (d == 1) g_backend->clearColor(0);
    if (d == 2) g_backend->setShader(g_pfx.shader[PFX_ROWS]);
    g_backend->drawQuad();
    std::swap(P, R);
  }
}

// Eight passes along the columns through Q and R; the last writes the
// lengths above and below into the blue and alpha of P, beside the rows.
void searchColumns(PassSize s) {
  TextureHandle& P = workTexture(PFX_TEX_P);
  TextureHandle& Q = workTexture(PFX_TEX_Q);
  TextureHandle& R = workTexture(PFX_TEX_R);
  g_backend->setShader(g_pfx.shader[PFX_COLS_FIRST]);
  for (int d = 1; d < MLAA_MAX_REACH; d *= 2) {
    const bool last = d * 2 > MLAA_MAX_REACH;
    if (last) {
      g_backend->setTargetTexture(P);
      g_backend->setColorWrite(COLOR_WRITE_BLUE_ALPHA);
      g_backend->setShader(g_pfx.shader[PFX_COLS_FINAL]);
      g_backend->setTexture(1, Q);
    } else {
      g_backend->setTargetTexture(R);
      if (d == 2) g_backend->setShader(g_pfx.shader[PFX_COLS]);
      if (d >= 2) g_backend->setTexture(1, Q);
    }
    setStep(0, 1.0f / s.h, 0, (float)d / s.h);
    setPassConstant((float)d / MLAA_MAX_REACH, 0, 0, 0);
    if (d == 1) g_backend->clearColor(0);
    g_backend->drawQuad();
    std::swap(Q, R);
  }
}

void logSwitches(bool antiAliasing, bool postEffect) {
  const int state = (antiAliasing ? 1 : 0) | (postEffect ? 2 : 0);
  if (state == g_pfx.loggedState) return;
  g_pfx.loggedState = state;
  logLine("postfx: post-effect %s, anti-aliasing %s", postEffect ? "on" : "off", antiAliasing ? "on" : "off");
}

}  // namespace

void setPostFxBackend(const PostFxBackend* backend) { g_backend = backend ? backend : &DEVICE_BACKEND; }
const PostFxBackend& postFxDeviceBackend() { return DEVICE_BACKEND; }

void initPostEffects() {
  shutdownPostEffects();
  g_backend->progress("Creating post-effect textures");
  bool made = true;
  for (TextureHandle& t : g_pfx.tex) {
    t = g_backend->createScreenTexture();
    made = made && t != nullptr;
  }
  if (!made) fatal("can't create textures for post-effect");
  g_backend->progress("Compiling post-effect shaders");
  for (int i = 0; i < PFX_SHADER_COUNT; i++) g_pfx.shader[i] = g_backend->loadShader(SHADERS[i].name, SHADERS[i].defines);
}

void shutdownPostEffects() {
  for (ShaderHandle& s : g_pfx.shader) {
    if (s) g_backend->releaseShader(s);
    s = nullptr;
  }
  for (TextureHandle& t : g_pfx.tex) {
    if (t) g_backend->releaseTexture(t);
    t = nullptr;
  }
  g_pfx.loggedState = -1;
}

TextureHandle postFxTexture(PostFxTextureId id) { return g_pfx.tex[id]; }
ShaderHandle postFxShader(PostFxShaderId id) { return g_pfx.shader[id]; }

void applyAntiAliasing(TextureHandle* sceneImage) {
  const PassSize s = sizeOf(*sceneImage);
  TextureHandle E = workTexture(PFX_TEX_E);

  // Edges between each pixel and its neighbours below and to the right.
  g_backend->setTargetTexture(E);
  g_backend->setShader(g_pfx.shader[PFX_MLAA_EDGE]);
  g_backend->setTexture(0, *sceneImage);
  g_backend->setTextureAddress(0, TEX_ADDRESS_CLAMP);
  setTexelMapping(s);
  setStep(1.0f / s.w, 1.0f / s.h, 0, 0);
  g_backend->drawQuad();

  searchRows(s);
  searchColumns(s);

  // The blend of every edge pixel with its neighbours into R.
  g_backend->setColorWrite(COLOR_WRITE_ALL);
  g_backend->setTargetTexture(workTexture(PFX_TEX_R));
  g_backend->setShader(g_pfx.shader[PFX_COMBINE]);
  g_backend->setTexture(0, *sceneImage);
  g_backend->setTextureAddress(0, TEX_ADDRESS_CLAMP);
  g_backend->setTexture(1, E);
  g_backend->setTextureAddress(1, TEX_ADDRESS_WRAP);
  g_backend->setTexture(2, workTexture(PFX_TEX_P));
  g_backend->setTextureAddress(2, TEX_ADDRESS_WRAP);
  setStep(1.0f / s.w, 1.0f / s.h, 0, 0);
  setPassConstant(1.0f / s.w, 1.0f / s.h, 0, 0);
  g_backend->drawQuad();

  // R's picture is the scene image from now on; the old one becomes R.
  std::swap(*sceneImage, workTexture(PFX_TEX_R));
}

void applyPostEffects(TextureHandle* sceneImage, bool antiAliasing, bool postEffect) {
  logSwitches(antiAliasing, postEffect);
  g_backend->setWireframe(false);
  if (antiAliasing) {
    gpu_pass("aa");
    applyAntiAliasing(sceneImage);
  }
  gpu_pass("look");
  const PassSize s = sizeOf(*sceneImage);

  if (!postEffect) {
    g_backend->setBackBufferTarget();
    g_backend->setShader(g_pfx.shader[PFX_NONE]);
    g_backend->setTexture(0, *sceneImage);
    g_backend->setTextureAddress(0, TEX_ADDRESS_CLAMP);
    setTexelMapping(s);
    g_backend->drawQuad();
    return;
  }
  g_backend->setTargetTexture(workTexture(PFX_TEX_E));
  g_backend->setShader(g_pfx.shader[PFX_ART1]);
  g_backend->setTexture(0, *sceneImage);
  g_backend->setTextureAddress(0, TEX_ADDRESS_CLAMP);
  setTexelMapping(s);
  setPassConstant(1.0f / s.w, 1.0f / s.h, s.w, s.h);
  g_backend->drawQuad();

  g_backend->setBackBufferTarget();
  g_backend->setShader(g_pfx.shader[PFX_MAIN]);
  g_backend->setTexture(0, workTexture(PFX_TEX_E));
  g_backend->drawQuad();
}
