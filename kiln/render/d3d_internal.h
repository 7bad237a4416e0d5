// State shared by the render layer's units; not for callers.
#pragma once
#include "render/d3d_render.h"
#include "render/d3d_shader_abi.h"
#include "render/gl_functions.h"
#include "platform/gl/gl_context.h"

constexpr int MAX_STREAMS = 2;
constexpr int MAX_RENDER_TARGETS = 4;
constexpr int MAX_TEXTURE_STAGES = 32;

struct Device {
  bool open;
  bool lost;  // a failed reset: no scene targets until the next good one
  bool inScene;
  int screenW, screenH;
  int sceneW, sceneH;  // the scene targets: the screen at the scene scale
  GLuint sceneColor;  // texture, RGBA8
  GLuint sceneDepth;  // renderbuffer, D24S8
  GLuint backColor[2];  // back buffer and the last presented image
  int backIndex;
  GLuint targetFbo, readFbo, blitFbo;
  GLsync fence[2];
  bool fenceMade[2];  // a fence stands for the frame's query; false: not waited on
  int ring;
  GLuint quadVbo, quadVao;
  GLuint samplers[MAX_SAMPLER_STAGES];
  // The current render targets.
  GLuint rt[MAX_RENDER_TARGETS];
  bool rtIsBackBuffer;
  bool depthBound;
  int rtWidth, rtHeight;
  // Transforms and states the shaders' epilogues read.
  D3DMatrix view, proj;
  int alphaRef;
  int instanceCount;
  unsigned char* capture;
  uint64_t trackedBytes;  // memory of the layer's textures and buffers
  int texMemSource;       // TexMemSource, chosen once at init
  uint64_t videoBytes;    // the Mesa renderer query's video memory
};
extern Device g_dev;

// Whether GL may be called. When the window goes before the device (the
// game closes its window first), its context is no longer current and
// cannot be again: the release paths then only forget their objects, which
// die with the context.
inline bool gl_usable() { return gl_context_current(); }

// Maps the GL error state to a result code (D3D_OK when none).
uint32_t gl_result();

// Textures (d3d_misc).
void textures_release_default_pool();
void textures_recreate_default_pool();
void textures_release_all();
// Makes the textures that follow the scene's size anew at the current one;
// false (with a log line) when one cannot be made.
bool textures_remake_scene_sized();
// The scene's side for a screen side at the current render scale.
int scene_side(int screenSide);
void texture_stages_unbind();

// Buffers and declarations (d3d_vbuf).
void buffers_unbind();
void buffers_release_dynamic();
void buffers_recreate_dynamic();
void buffers_release_all();
void vdecls_release_all();
// Binds the current declaration with its streams and index buffer; false
// when something the declaration needs is missing.
bool vertex_state_apply(bool indexed);

// Shaders (d3d_shaders).
void shaders_release_all();
// Uploads the constants and epilogue uniforms the bound program lacks;
// false when no shader is bound.
bool shader_state_apply(bool fullscreenQuad = false);
