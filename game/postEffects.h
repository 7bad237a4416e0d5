// The chain of full-screen passes that turns the scene image into the back
// buffer: an optional morphological anti-aliasing (edges, eight row and eight
// column passes of doubling reach, a blend), then either the two-pass look
// (glow of the sun and of bright glints, colour grade, vignette) or a plain
// copy.
//
// Work textures: E (edges; later the look's first pass), P, Q, R (ping-pong
// targets of the searches). All are screen textures like the scene image and
// must keep its size: every pass reads texels one to one. The anti-aliasing
// ends by exchanging the scene image with R, so the caller's scene-image
// handle names another table entry after every anti-aliased frame.
#pragma once
#include "render/d3d_types.h"

// The ten shaders, in their load order.
enum PostFxShaderId {
  PFX_ART1,
  PFX_MAIN,
  PFX_NONE,
  PFX_MLAA_EDGE,
  PFX_ROWS_FIRST,
  PFX_ROWS,
  PFX_COLS_FIRST,
  PFX_COLS,
  PFX_COLS_FINAL,
  PFX_COMBINE,
  PFX_SHADER_COUNT
};

enum PostFxTextureId { PFX_TEX_E, PFX_TEX_R, PFX_TEX_P, PFX_TEX_Q, PFX_TEXTURE_COUNT };

// Search reach: the pass distances are the powers of two below this.
constexpr int MLAA_MAX_REACH = 255;
constexpr int MLAA_SEARCH_PASSES = 8;
// Colour-write masks (bits red 1, green 2, blue 4, alpha 8).
constexpr uint32_t COLOR_WRITE_BLUE_ALPHA = 12;
constexpr uint32_t COLOR_WRITE_ALL = 15;

// What the chain does on the device. The default goes to the render layer;
// tests put a recorder behind it.
struct PostFxBackend {
  TextureHandle (*createScreenTexture)();
  void (*releaseTexture)(TextureHandle tex);
  ShaderHandle (*loadShader)(const char* name, const char* defines);
  void (*releaseShader)(ShaderHandle shader);
  void (*progress)(const char* text);
  void (*setWireframe)(bool on);
  void (*setTargetTexture)(TextureHandle tex);  // render target 0
  void (*setBackBufferTarget)();
  void (*setShader)(ShaderHandle shader);
  void (*setTexture)(int stage, TextureHandle tex);
  void (*setTextureAddress)(int stage, int mode);
  void (*setVsConstants)(int firstRegister, const float* vectors, int count);
  void (*setPsConstants)(int firstRegister, const float* vectors, int count);
  void (*clearColor)(uint32_t argb);
  void (*setColorWrite)(uint32_t mask);
  void (*drawQuad)();
  void (*textureSize)(TextureHandle tex, int* width, int* height);
};
void setPostFxBackend(const PostFxBackend* backend);  // null: the render layer
const PostFxBackend& postFxDeviceBackend();

// Creates the work textures (fatal "can't create textures for post-effect"
// if any is missing) and loads the ten shaders, with their progress texts.
void initPostEffects();
// Releases the shaders and the work textures; safe to call twice.
void shutdownPostEffects();

// Writes the back buffer from *sceneImage. With anti-aliasing on,
// *sceneImage afterwards names the anti-aliased picture (a former work
// texture) and the old scene image becomes work texture R.
void applyPostEffects(TextureHandle* sceneImage, bool antiAliasing, bool postEffect);

// The chain's state, for tests and measurements.
TextureHandle postFxTexture(PostFxTextureId id);
ShaderHandle postFxShader(PostFxShaderId id);
// Only the anti-aliasing: edges, searches and blend, ending with the
// exchange of *sceneImage and R.
void applyAntiAliasing(TextureHandle* sceneImage);
