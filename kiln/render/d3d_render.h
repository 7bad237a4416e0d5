// The render device: one process-wide device on the main window's GL
// context, with an off-screen scene colour and depth target, at most two
// frames in flight, the reset after a resize or fullscreen switch, targets,
// clears, draw calls, transforms, render-state presets and the front-buffer
// capture. The only code of the program that calls OpenGL is this layer.
#pragma once
#include "render/d3d_types.h"
#include "render/d3d_misc.h"
#include "render/d3d_shaders.h"
#include "render/d3d_timing.h"
#include "render/d3d_vbuf.h"

// Settings the device reads: vertical sync, and the current fullscreen state
// (which a successful resize writes). The program links its settings here
// before init_d3d; unlinked (or null members), the layer keeps its own, both
// off.
struct D3DSettingsLink {
  bool (*vsync)();
  bool (*isFullscreen)();
  void (*setFullscreen)(bool fullscreen);
};
void d3d_link_settings(const D3DSettingsLink& link);

// The game's draw call (run by render_frame between begin and end of the
// scene) and the device-reset notification (after a successful resize).
using FrameDrawFn = void (*)(float seconds);
using DeviceResetFn = void (*)();
void set_frame_draw_callback(FrameDrawFn fn);
void set_device_reset_callback(DeviceResetFn fn);

// window: the SDL window (void*) the context is created on.
bool init_d3d(void* window, int width, int height);
void close_d3d();
// After the display connection broke: the device is forgotten without a GL
// call (its objects went with the connection); close_d3d then does nothing.
void abandon_d3d();
bool resize_d3d(int width, int height, bool fullscreen);
bool render_frame(float seconds);
// Shows the back buffer; 0 on success.
uint32_t present_frame();
void render_message_frame(void (*draw)());
// Free texture memory in bytes (at most 4 GB - 1). Read from the first
// source the driver offers, chosen at init_d3d and logged there: the NVX or
// ATI memory-info extensions (the driver's own free figure), else Mesa's
// renderer query (its video memory less what this layer has allocated),
// else a fixed 1 GB budget less what this layer has allocated.
uint32_t available_texture_memory();
enum TexMemSource { TEX_MEM_NVX, TEX_MEM_ATI, TEX_MEM_MESA, TEX_MEM_BUDGET };
TexMemSource texture_memory_source();

bool d3d_device_open();
int screen_width();
int screen_height();
// The scene targets are drawn at a percentage (1..100) of the screen's size
// on each side; resolve_scene scales them up to its target. Takes effect at
// once (the scene targets are made anew) and across resets. False when the
// new targets cannot be made.
bool set_scene_scale(int percent);
int scene_width();
int scene_height();
// The ring index of the frame about to be drawn (0 or 1).
int frame_ring_index();

// Frame fences. The poll is replaceable so that the pacing can be tested
// with fences that the software driver would finish too fast.
enum FencePoll { FENCE_DONE, FENCE_BUSY, FENCE_LOST, FENCE_FAILED };
using FencePollFn = FencePoll (*)(int ringIndex);
void set_fence_poll_hook(FencePollFn fn);  // null restores the real poll

void set_scene_target();
void resolve_scene(TextureHandle tex);
void set_target_texture(TextureHandle tex, int index);
// Render target 0 = tex with the scene's depth-stencil buffer, so that a
// pass can mark pixels in depth and later passes shade only those (the
// scene's depth is free once the scene is resolved). False, with the depth
// left unbound (every pixel passes), when tex is not of the scene's size.
bool set_target_texture_scene_depth(TextureHandle tex);
// Copies all of src into dst (same size and format); false otherwise.
bool copy_texture(TextureHandle src, TextureHandle dst);
void set_back_buffer_target();
void clear_all(uint32_t argb);
void clear_color(uint32_t argb);
void clear_depth();

void draw_fullscreen_quad();
void draw_indexed(D3DPRIMITIVETYPE type, int baseVertex, int minIndex, int vertexCount, int startIndex, int primCount);
// Several ranges of the bound index buffer in one call, in the given order:
// startIndex[i] and indexCount[i] in indices (whole primitives). Not
// instanced.
void draw_indexed_ranges(D3DPRIMITIVETYPE type, int baseVertex, int minIndex, int vertexCount, const int* startIndex,
                         const int* indexCount, int ranges);
void draw_prim(D3DPRIMITIVETYPE type, int startVertex, int primCount);
void set_instancing(int count);

void set_view(const D3DMatrix& view);
void set_projection(float fovY, float aspect, float zNear, float zFar);
void get_view_projection(D3DMatrix* out);
void get_projection(D3DMatrix* out);

void set_blend_off();
void set_alpha_blend();
void set_alpha_test(int reference);
void set_cull(bool on);
void set_depth_test(bool on);
void set_depth_write(bool on);
void set_color_write(uint32_t mask);
void set_wireframe(bool on);

// Pixels of the last presented image inside the window's client area
// clipped to the display: 32-bit B, G, R, A, rows top-down, pitch bytes
// apart. Null on failure. Held until release_capture or the next capture.
const void* capture_front_buffer(int* width, int* height, int* pitch);
void release_capture();

// GPU time of the commands issued between begin and end, in nanoseconds,
// for measurements: end waits for the result. 0 when the driver has no
// timer queries or no timing is running.
void gpu_timer_begin();
uint64_t gpu_timer_end();

// Reads the scene colour target (rows top-down, B, G, R, A); for tests.
bool read_scene_pixels(void* dst, int dstBytes);
