#include "postEffects.h"

#include <algorithm>
#include <utility>

#include "hmGen.h"
#include "misc/log.h"
#include "render/d3d_misc.h"
#include "render/d3d_render.h"
#include "render/d3d_timing.h"

namespace {

// Vertex registers of the texel mapping and of the quad's depth, and the
// pixel register of the pass constants.
constexpr int TEXEL_MAPPING_REGISTER = 16;
constexpr int QUAD_DEPTH_REGISTER = 17;
constexpr int PASS_CONSTANT_REGISTER = 0;

// The edge pass writes the mask into depth (mlaa_edge.sh): 1 where the
// searches and the blend work, 0.5 where only the blend does, 0 elsewhere.
// The quads of the later passes lie between, and pass where the mask is at
// least as deep (the device's depth test is less-or-equal).
constexpr float SEARCH_QUAD_DEPTH = 0.75f;
constexpr float BLEND_QUAD_DEPTH = 0.25f;

struct ShaderSpec {
  const char* name;
  const char* defines;  // NUL-separated, ended by an empty name; null: none
};
const ShaderSpec SHADERS[PFX_SHADER_COUNT] = {
    {"postfx_art1.sh", nullptr},   {"postfx_glow.sh", nullptr}, {"postfx_glow.sh", "COLUMNS\0"},
    {"postfx_main.sh", nullptr},   {"postfx_none.sh", nullptr}, {"mlaa_edge.sh", nullptr},
    {"mlaa_search.sh", "FIRST\0"}, {"mlaa_search.sh", nullptr}, {"mlaa_combine.sh", nullptr},
};

// How each work texture is made: the divisor of the scene's size and the
// kind. The glow is 8 bits too: a software rasteriser filters those fastest,
// and a step of 1/255 in the glow is less than one in the picture.
struct TextureSpec {
  int divisor, kind;
};
const TextureSpec TEXTURES[PFX_TEXTURE_COUNT] = {
    {1, TEX_KIND_A8R8G8B8},        {1, TEX_KIND_A8R8G8B8},        {1, TEX_KIND_A8R8G8B8},
    {GLOW_DIVISOR, TEX_KIND_A8R8G8B8}, {GLOW_DIVISOR, TEX_KIND_A8R8G8B8},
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
void deviceClearDepth() { clear_depth(); }
void deviceBackBufferSize(int* width, int* height) {
  *width = screen_width();
  *height = screen_height();
}

const PostFxBackend DEVICE_BACKEND = {
    create_scene_texture,
    deviceReleaseTexture,
    load_shader,
    release_shader,
    deviceProgress,
    set_wireframe,
    deviceTarget,
    set_target_texture_scene_depth,
    copy_texture,
    set_depth_test,
    set_depth_write,
    deviceClearDepth,
    set_back_buffer_target,
    set_shader,
    set_texture,
    deviceAddress,
    set_texture_filter,
    set_vs_constants,
    set_ps_constants,
    draw_fullscreen_quad,
    get_texture_size,
    deviceBackBufferSize,
};
const PostFxBackend* g_backend = &DEVICE_BACKEND;

// The size of a pass's target or source in pixels.
struct PassSize {
  float w, h;
};

PassSize sizeOf(TextureHandle tex) {
  int w = 0, h = 0;
  g_backend->textureSize(tex, &w, &h);
  return PassSize{(float)w, (float)h};
}

PassSize backBufferSize() {
  int w = 0, h = 0;
  g_backend->backBufferSize(&w, &h);
  return PassSize{(float)w, (float)h};
}

// Maps the full-screen quad's clip positions to texture coordinates that
// meet the centres of the target's pixels (t: the target's size).
void setTexelMapping(PassSize t) {
  const float mapping[4] = {0.5f, -0.5f, 0.5f / t.w + 0.5f, 0.5f / t.h + 0.5f};
  g_backend->setVsConstants(TEXEL_MAPPING_REGISTER, mapping, 1);
}

void setQuadDepth(float depth) {
  const float c17[4] = {depth, 0, 0, 0};
  g_backend->setVsConstants(QUAD_DEPTH_REGISTER, c17, 1);
}

void setPassConstant(float x, float y, float z, float w) {
  const float c0[4] = {x, y, z, w};
  g_backend->setPsConstants(PASS_CONSTANT_REGISTER, c0, 1);
}

TextureHandle& workTexture(PostFxTextureId id) { return g_pfx.tex[id]; }

// Sets stage `stage` to the texture, clamped at the border. The passes that
// fetch texels one by one ignore the filter; the others filter linearly.
void bindClamped(int stage, TextureHandle tex, bool filtered) {
  g_backend->setTexture(stage, tex);
  g_backend->setTextureAddress(stage, TEX_ADDRESS_CLAMP);
  if (filtered) g_backend->setTextureFilter(stage, true);
}

// The run lengths along rows and columns: every pass writes R, which then
// changes places with P, so P ends up with the counts of the last pass.
// Only the pixels with an edge below or to the right are shaded; every
// count a pass reads lies at such a pixel (a run is made of them).
void searchRuns() {
  TextureHandle& P = workTexture(PFX_TEX_P);
  TextureHandle& R = workTexture(PFX_TEX_R);
  g_backend->setShader(g_pfx.shader[PFX_SEARCH_FIRST]);
  g_backend->setTexture(0, workTexture(PFX_TEX_E));
  int reach = MLAA_SEARCH_FACTOR;  // what the last pass's counts can reach
  setQuadDepth(SEARCH_QUAD_DEPTH);
  for (int pass = 0; pass < MLAA_SEARCH_PASSES; pass++) {
    g_backend->setTargetTextureSceneDepth(R);
    if (pass > 0) {
      if (pass == 1) g_backend->setShader(g_pfx.shader[PFX_SEARCH]);
      g_backend->setTexture(0, P);
      setPassConstant((float)reach / MLAA_MAX_COUNT, 0, 0, 0);
      reach *= MLAA_SEARCH_FACTOR;
    }
    g_backend->drawQuad();
    std::swap(P, R);
  }
}

// The glow into GLOW_A: the brightness at the glow's size, blurred along the
// rows into GLOW_B and along the columns back into GLOW_A.
void findGlow(TextureHandle picture, PassSize s) {
  TextureHandle glowA = workTexture(PFX_TEX_GLOW_A), glowB = workTexture(PFX_TEX_GLOW_B);
  const PassSize g = sizeOf(glowA);
  setTexelMapping(g);

  g_backend->setTargetTexture(glowA);
  g_backend->setShader(g_pfx.shader[PFX_ART1]);
  bindClamped(0, picture, false);
  setPassConstant(s.w, s.h, g.w, g.h);
  g_backend->drawQuad();

  // The taps' spacing is a share of the picture's height in its pixels, as
  // texture coordinates (the same at every size of the glow texture).
  const float spacing = std::max(s.h / GLOW_TAPS_PER_HEIGHT, 1.0f);
  g_backend->setTargetTexture(glowB);
  g_backend->setShader(g_pfx.shader[PFX_GLOW_ROWS]);
  bindClamped(0, glowA, true);
  setPassConstant(spacing / s.w, 0, 0, 0);
  g_backend->drawQuad();

  g_backend->setTargetTexture(glowA);
  g_backend->setShader(g_pfx.shader[PFX_GLOW_COLUMNS]);
  bindClamped(0, glowB, true);
  setPassConstant(0, spacing / s.h, 0, 0);
  g_backend->drawQuad();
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
  for (int i = 0; i < PFX_TEXTURE_COUNT; i++) {
    g_pfx.tex[i] = g_backend->createSceneTexture(TEXTURES[i].divisor, TEXTURES[i].kind);
    made = made && g_pfx.tex[i] != nullptr;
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
  // Every pass reads and writes texels one to one at the scene image's size.
  setTexelMapping(sizeOf(*sceneImage));

  // Edges between each pixel and its neighbours below and to the right, and
  // the mask in depth.
  gpu_pass("aa edges");
  g_backend->setTargetTextureSceneDepth(workTexture(PFX_TEX_E));
  g_backend->setDepthTest(true);
  g_backend->setDepthWrite(true);
  g_backend->clearDepth();
  setQuadDepth(0);
  g_backend->setShader(g_pfx.shader[PFX_MLAA_EDGE]);
  bindClamped(0, *sceneImage, false);
  g_backend->drawQuad();
  g_backend->setDepthWrite(false);

  gpu_pass("aa search");
  searchRuns();

  // The blend of every edge pixel with its neighbours into R, which holds
  // the scene image's copy everywhere else.
  gpu_pass("aa blend");
  TextureHandle R = workTexture(PFX_TEX_R);
  if (g_backend->copyTexture(*sceneImage, R))
    g_backend->setTargetTextureSceneDepth(R);
  else
    g_backend->setTargetTexture(R);  // no copy to stand on: every pixel is blended
  setQuadDepth(BLEND_QUAD_DEPTH);
  g_backend->setShader(g_pfx.shader[PFX_COMBINE]);
  bindClamped(0, *sceneImage, false);
  bindClamped(1, workTexture(PFX_TEX_E), false);
  bindClamped(2, workTexture(PFX_TEX_P), false);
  g_backend->drawQuad();
  g_backend->setDepthWrite(true);  // the device's default again
  setQuadDepth(0);

  // R's picture is the scene image from now on; the old one becomes R.
  std::swap(*sceneImage, workTexture(PFX_TEX_R));
}

void applyPostEffects(TextureHandle* sceneImage, bool antiAliasing, bool postEffect) {
  logSwitches(antiAliasing, postEffect);
  g_backend->setWireframe(false);
  // Vertex c17 is the scene's until here; the quads lie at depth 0 unless
  // the anti-aliasing's mask needs another.
  setQuadDepth(0);
  if (antiAliasing) applyAntiAliasing(sceneImage);
  const PassSize s = sizeOf(*sceneImage), b = backBufferSize();
  TextureHandle picture = *sceneImage;
  if (postEffect) {
    gpu_pass("glow");
    findGlow(picture, s);
    // The grade meets the back buffer's pixels at render scale 100. Below
    // it the grade runs at the picture's size too, into E (free once the
    // anti-aliasing is done), and the copy below scales that up: at scale
    // 50 a quarter of the work.
    gpu_pass("look");
    const bool scaled = b.w != s.w || b.h != s.h;
    if (scaled) {
      g_backend->setTargetTexture(workTexture(PFX_TEX_E));
      setTexelMapping(s);
    } else {
      g_backend->setBackBufferTarget();
      setTexelMapping(b);
    }
    g_backend->setShader(g_pfx.shader[PFX_MAIN]);
    bindClamped(0, picture, false);
    bindClamped(1, workTexture(PFX_TEX_GLOW_A), true);
    setPassConstant(0, 0, s.w, s.h);
    g_backend->drawQuad();
    if (!scaled) return;
    picture = workTexture(PFX_TEX_E);
  }

  // The copy meets the back buffer's pixels and filters linearly: the
  // scale-up when the scene is drawn smaller.
  gpu_pass("final copy");
  g_backend->setBackBufferTarget();
  setTexelMapping(b);
  g_backend->setShader(g_pfx.shader[PFX_NONE]);
  bindClamped(0, picture, true);
  g_backend->drawQuad();
}
