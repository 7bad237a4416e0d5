// The chain of full-screen passes that turns the scene image into the back
// buffer: an optional morphological anti-aliasing (edges, three search
// passes of growing reach that count the runs along rows and columns
// together, a blend), then either the look (glow of the sun and of bright
// glints, colour grade, vignette, dither) or a plain copy.
//
// Everything runs at the scene image's size, which is the scene's (the
// screen's at the render scale), but for the write into the back buffer:
// the grade at render scale 100, else a filtered copy that scales the
// picture up. The glow is found and blurred at a quarter of the scene's
// size on each side.
//
// The anti-aliasing marks the pixels next to an edge in the scene's depth
// buffer (free once the scene is resolved); the searches and the blend then
// shade only those, and the blend starts from a copy of the scene image.
//
// Work textures: E (edges), R and P (the searches' ping-pong, then the
// blend), both glow textures. The anti-aliasing ends by exchanging the scene
// image with R, so the caller's scene-image handle names another table entry
// after every anti-aliased frame.
#pragma once
#include "render/d3d_types.h"

// The nine shaders, in their load order.
enum PostFxShaderId {
  PFX_ART1,          // the look: brightness at the glow's size
  PFX_GLOW_ROWS,     // the glow's blur along the rows
  PFX_GLOW_COLUMNS,  // and along the columns
  PFX_MAIN,          // the look's last pass, into the back buffer
  PFX_NONE,          // the plain copy into the back buffer
  PFX_MLAA_EDGE,
  PFX_SEARCH_FIRST,
  PFX_SEARCH,
  PFX_COMBINE,
  PFX_SHADER_COUNT
};

enum PostFxTextureId { PFX_TEX_E, PFX_TEX_R, PFX_TEX_P, PFX_TEX_GLOW_A, PFX_TEX_GLOW_B, PFX_TEXTURE_COUNT };

// The glow textures are the scene image's size divided by this on each side.
constexpr int GLOW_DIVISOR = 4;
// The glow's taps lie this share of the picture's height apart (at least a pixel).
constexpr float GLOW_TAPS_PER_HEIGHT = 240.0f;
// Run lengths are stored as count / 255 and stop there. Each search pass
// multiplies the reach by MLAA_SEARCH_FACTOR: 8, 64, then 255.
constexpr int MLAA_MAX_COUNT = 255;
constexpr int MLAA_SEARCH_FACTOR = 8;
constexpr int MLAA_SEARCH_PASSES = 3;

// What the chain does on the device. The default goes to the render layer;
// tests put a recorder behind it.
struct PostFxBackend {
  TextureHandle (*createSceneTexture)(int divisor, int kind);
  void (*releaseTexture)(TextureHandle tex);
  ShaderHandle (*loadShader)(const char* name, const char* defines);
  void (*releaseShader)(ShaderHandle shader);
  void (*progress)(const char* text);
  void (*setWireframe)(bool on);
  void (*setTargetTexture)(TextureHandle tex);  // render target 0
  // Render target 0 with the scene's depth buffer (false: none bound).
  bool (*setTargetTextureSceneDepth)(TextureHandle tex);
  bool (*copyTexture)(TextureHandle src, TextureHandle dst);
  void (*setDepthTest)(bool on);
  void (*setDepthWrite)(bool on);
  void (*clearDepth)();
  void (*setBackBufferTarget)();
  void (*setShader)(ShaderHandle shader);
  void (*setTexture)(int stage, TextureHandle tex);
  void (*setTextureAddress)(int stage, int mode);
  void (*setTextureFilter)(int stage, bool linear);
  void (*setVsConstants)(int firstRegister, const float* vectors, int count);
  void (*setPsConstants)(int firstRegister, const float* vectors, int count);
  void (*drawQuad)();
  void (*textureSize)(TextureHandle tex, int* width, int* height);
  void (*backBufferSize)(int* width, int* height);
};
void setPostFxBackend(const PostFxBackend* backend);  // null: the render layer
const PostFxBackend& postFxDeviceBackend();

// Creates the work textures (fatal "can't create textures for post-effect"
// if any is missing) and loads the nine shaders, with their progress texts.
void initPostEffects();
// Releases the shaders and the work textures; safe to call twice.
void shutdownPostEffects();

// Writes the back buffer from *sceneImage (a scene texture, see
// create_scene_texture). With anti-aliasing on, *sceneImage afterwards names
// the anti-aliased picture (a former work texture) and the old scene image
// becomes work texture R.
void applyPostEffects(TextureHandle* sceneImage, bool antiAliasing, bool postEffect);

// The chain's state, for tests and measurements.
TextureHandle postFxTexture(PostFxTextureId id);
ShaderHandle postFxShader(PostFxShaderId id);
// Only the anti-aliasing: edges, searches and blend, ending with the
// exchange of *sceneImage and R. The run lengths stay in P until the next
// frame.
void applyAntiAliasing(TextureHandle* sceneImage);
