// The render device over OpenGL 4.5 core.
//
// Conventions kept at the boundary: clip depth 0..1 and the top-left origin
// come from glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE), which stores row 0
// of every render target first in memory, as Direct3D does. The back buffer
// is therefore an off-screen texture too; present_frame blits it upside down
// onto the window and keeps it as the "front buffer" for captures.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gl/gl_context.h"
#include "render/d3d_internal.h"
#include "render/d3d_timing.h"

// The single device; the other render units read and change it through d3d_internal.h.
Device g_dev;

namespace {

// Fullscreen state used when no settings link supplies its own.
bool g_ownFullscreen = false;
bool ownVsync() { return false; }
bool ownIsFullscreen() { return g_ownFullscreen; }
void ownSetFullscreen(bool f) { g_ownFullscreen = f; }
// The default link: no vsync, plus the fullscreen flag above. d3d_link_settings replaces the
// members one by one.
D3DSettingsLink g_settings = {ownVsync, ownIsFullscreen, ownSetFullscreen};
FrameDrawFn g_drawFn = nullptr;
DeviceResetFn g_resetFn = nullptr;
FencePollFn g_fencePollHook = nullptr;
// Percent of the screen's size (each side) at which the scene is drawn.
int g_scenePercent = 100;


// Without a driver figure for free memory the layer reports this budget less
// what its own textures and buffers hold (llvmpipe keeps them in system RAM,
// so there is no fixed pool to query).
constexpr uint64_t TEXTURE_MEMORY_BUDGET = 1ull << 30;


// The full-screen quad. The corners are (-1, -1), (-1, 1), (1, -1), (1, 1)
// scaled by 2: the shaders map clip positions to texture coordinates with
// affine functions, so every pixel gets the same values as from the exact
// quad, while no edge lies on a pixel centre where GL's and Direct3D's rules
// for shared edges differ.
constexpr float QUAD_SCALE = 2.0f;
// Triangle-strip order is bottom-left, top-left, bottom-right, top-right, with three floats per
// vertex to match the 12-byte stride set in init_d3d.
const float QUAD_VERTICES[4 * 3] = {-QUAD_SCALE, -QUAD_SCALE, 0, -QUAD_SCALE, QUAD_SCALE, 0,
                                    QUAD_SCALE,  -QUAD_SCALE, 0, QUAD_SCALE,  QUAD_SCALE, 0};

// Polls with a zero timeout. The flush bit makes sure the fence is submitted. Both
// already-signalled and condition-satisfied count as done.
FencePoll realFencePoll(int ring) {
  GLenum r = glClientWaitSync(g_dev.fence[ring], GL_SYNC_FLUSH_COMMANDS_BIT, 0);
  if (r == GL_TIMEOUT_EXPIRED) return FENCE_BUSY;
  if (r == GL_WAIT_FAILED) return FENCE_FAILED;
  return FENCE_DONE;
}

// The old sync object on this ring is deleted before the new one replaces it.
void issueFence(int i) {
  if (g_dev.fence[i]) glDeleteSync(g_dev.fence[i]);
  g_dev.fence[i] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void makeFences() {
  for (int i = 0; i < 2; i++) {
    // Cleared first so issueFence deletes nothing left from before. If glFenceSync fails,
    // fenceMade stays false, and render_frame neither waits on nor reissues that ring.
    g_dev.fence[i] = nullptr;
    issueFence(i);
    g_dev.fenceMade[i] = g_dev.fence[i] != nullptr;
  }
}

void releaseFences() {
  for (int i = 0; i < 2; i++) {
    // When the context is gone, the names are forgotten without being deleted.
    if (g_dev.fence[i] && gl_usable()) glDeleteSync(g_dev.fence[i]);
    g_dev.fence[i] = nullptr;
    g_dev.fenceMade[i] = false;
  }
}

// Applied at init and after each successful reset, so filter and address choices do not survive a
// reset.
void setSamplerDefaults() {
  for (int i = 0; i < MAX_SAMPLER_STAGES; i++) {
    GLuint s = g_dev.samplers[i];
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  }
}

// Creates the scene colour texture and depth-stencil renderbuffer, logging
// which one failed. False leaves neither.
bool makeSceneTargets() {
  // Sized through scene_side, so the targets follow the render scale: 1920 x 1080 at 50 percent
  // gives 960 x 540.
  int w = scene_side(g_dev.screenW), h = scene_side(g_dev.screenH);
  g_dev.sceneW = w;
  g_dev.sceneH = h;
  // Drains stale errors so gl_result reports only this creation.
  while (glGetError() != GL_NO_ERROR) {
  }
  glCreateTextures(GL_TEXTURE_2D, 1, &g_dev.sceneColor);
  glTextureStorage2D(g_dev.sceneColor, 1, GL_RGBA8, w, h);
  if (uint32_t code = gl_result()) {
    logLine("failed to create scene render target surface (code 0x%08X)", code);
    glDeleteTextures(1, &g_dev.sceneColor);
    g_dev.sceneColor = 0;
    return false;
  }
  glCreateRenderbuffers(1, &g_dev.sceneDepth);
  glNamedRenderbufferStorage(g_dev.sceneDepth, GL_DEPTH24_STENCIL8, w, h);
  // A depth failure also drops the colour texture, so the pair exists whole or not at all.
  if (uint32_t code = gl_result()) {
    logLine("failed to create scene z-buffer surface (code 0x%08X)", code);
    glDeleteRenderbuffers(1, &g_dev.sceneDepth);
    glDeleteTextures(1, &g_dev.sceneColor);
    g_dev.sceneDepth = g_dev.sceneColor = 0;
    return false;
  }
  return true;
}

void releaseSceneTargets() {
  if (g_dev.sceneDepth) glDeleteRenderbuffers(1, &g_dev.sceneDepth);
  if (g_dev.sceneColor) glDeleteTextures(1, &g_dev.sceneColor);
  g_dev.sceneDepth = g_dev.sceneColor = 0;
}

// The back buffer pair at w x h, cleared to black. Returns the result code.
uint32_t makeBackBuffers(int w, int h, GLuint out[2]) {
  // Refuses non-positive or over-limit sizes before creating anything.
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (w <= 0 || h <= 0 || w > maxSize || h > maxSize) return D3DERR_INVALIDCALL;
  while (glGetError() != GL_NO_ERROR) {
  }
  // The two textures alternate as back and front buffer. Both start black with alpha 1, so the
  // first present or capture has defined contents.
  glCreateTextures(GL_TEXTURE_2D, 2, out);
  for (int i = 0; i < 2; i++) glTextureStorage2D(out[i], 1, GL_RGBA8, w, h);
  uint32_t code = gl_result();
  if (code) {
    glDeleteTextures(2, out);
    out[0] = out[1] = 0;
    return code;
  }
  const float black[4] = {0, 0, 0, 1};
  for (int i = 0; i < 2; i++) glClearTexImage(out[i], 0, GL_RGBA, GL_FLOAT, black);
  return D3D_OK;
}

void releaseBackBuffers() {
  if (g_dev.backColor[0]) glDeleteTextures(2, g_dev.backColor);
  g_dev.backColor[0] = g_dev.backColor[1] = 0;
}

// Attaches the current render targets and depth to the target framebuffer.
void applyTargets() {
  // All MAX_RENDER_TARGETS slots are attached, and a zero name detaches. Example: rt = {a, 0, b,
  // 0} gives draw buffers ATTACHMENT0, NONE, ATTACHMENT2, NONE and n = 3.
  GLenum drawBuffers[MAX_RENDER_TARGETS];
  int n = 0;
  for (int i = 0; i < MAX_RENDER_TARGETS; i++) {
    glNamedFramebufferTexture(g_dev.targetFbo, GL_COLOR_ATTACHMENT0 + i, g_dev.rt[i], 0);
    drawBuffers[i] = g_dev.rt[i] ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    if (g_dev.rt[i]) n = i + 1;
  }
  // At least one draw buffer is passed, even when nothing is bound.
  glNamedFramebufferDrawBuffers(g_dev.targetFbo, n ? n : 1, drawBuffers);
  // Scene depth is attached only while depthBound is set; every other target draws without depth.
  glNamedFramebufferRenderbuffer(g_dev.targetFbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                 g_dev.depthBound ? g_dev.sceneDepth : 0);
}

// Render target 0 changed: the viewport covers it, and the shaders' half-pixel
// shift follows its size.
void setTarget0(GLuint tex, int w, int h) {
  g_dev.rt[0] = tex;
  g_dev.rtWidth = w;
  g_dev.rtHeight = h;
  // Setting the viewport here means every change of target 0 resets it to cover the full target.
  glViewport(0, 0, w, h);
}

void unbindTargets() {
  for (int i = 0; i < MAX_RENDER_TARGETS; i++) g_dev.rt[i] = 0;
  g_dev.depthBound = false;
  g_dev.rtIsBackBuffer = false;
  // applyTargets is skipped when no target framebuffer exists.
  if (g_dev.targetFbo) applyTargets();
}

// Fresh state after creation: Direct3D's defaults for what the layer exposes.
void setDefaultStates() {
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glEnable(GL_DEPTH_TEST);
  // Depth test on with less-or-equal, and blending off but preset to source-alpha over.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Direct3D's front faces are clockwise on screen. With the upper-left
  // origin GL still judges winding as seen upright, so clockwise is front.
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Alpha test and instancing start off.
  g_dev.alphaRef = 0;
  g_dev.instanceCount = 0;
}

// Row-major product a * b built in a temporary, so out may alias a or b.
void multiply(const D3DMatrix& a, const D3DMatrix& b, D3DMatrix* out) {
  D3DMatrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      float s = 0;
      for (int k = 0; k < 4; k++) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  *out = r;
}

const D3DMatrix IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Clears the bound targets with full write masks, as Direct3D's Clear
// ignores the colour-write and depth-write states.
void clearTargets(bool color, uint32_t argb, bool depth) {
  if (!g_dev.open) return;
  GLboolean cm[4];
  GLboolean dm;
  glGetBooleanv(GL_COLOR_WRITEMASK, cm);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &dm);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  if (color) {
    // Example: 0x80FF0000 clears to red 1, green 0, blue 0 and alpha 128 / 255, about 0.5.
    float c[4] = {float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f, float(argb & 255) / 255.0f,
                  float(argb >> 24) / 255.0f};
    for (int i = 0; i < MAX_RENDER_TARGETS; i++)
      if (g_dev.rt[i]) glClearNamedFramebufferfv(g_dev.targetFbo, GL_COLOR, i, c);
  }
  // Depth clears to 1 and stencil to 0, and only when scene depth is attached.
  if (depth && g_dev.depthBound) glClearNamedFramebufferfi(g_dev.targetFbo, GL_DEPTH_STENCIL, 0, 1.0f, 0);
  glColorMask(cm[0], cm[1], cm[2], cm[3]);
  glDepthMask(dm);
}

// vertexCount receives the vertices or indices that primCount primitives need: 10 triangles need
// 30 as a list and 12 as a strip or fan. Unknown types give 0, and the callers then skip the draw.
GLenum glPrimitive(D3DPRIMITIVETYPE type, int primCount, int* vertexCount) {
  switch (type) {
    case D3DPT_POINTLIST: *vertexCount = primCount; return GL_POINTS;
    case D3DPT_LINELIST: *vertexCount = primCount * 2; return GL_LINES;
    case D3DPT_LINESTRIP: *vertexCount = primCount + 1; return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: *vertexCount = primCount * 3; return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: *vertexCount = primCount + 2; return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: *vertexCount = primCount + 2; return GL_TRIANGLE_FAN;
    default: *vertexCount = 0; return GL_NONE;
  }
}

// Defined beside available_texture_memory.
void chooseTextureMemorySource();

}  // namespace

// Drains every pending GL error, since GL may hold more than one, and reports the first.
// Out-of-memory maps to D3DERR_OUTOFVIDEOMEMORY, anything else to D3DERR_INVALIDCALL. Example:
// INVALID_ENUM followed by OUT_OF_MEMORY yields D3DERR_INVALIDCALL.
uint32_t gl_result() {
  GLenum e = glGetError();
  uint32_t code = D3D_OK;
  while (e != GL_NO_ERROR) {
    if (code == D3D_OK) code = e == GL_OUT_OF_MEMORY ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_INVALIDCALL;
    e = glGetError();
  }
  return code;
}

void d3d_link_settings(const D3DSettingsLink& link) {
  // Null members fall back to the layer's own functions, so none of the three is ever null.
  g_settings.vsync = link.vsync ? link.vsync : ownVsync;
  g_settings.isFullscreen = link.isFullscreen ? link.isFullscreen : ownIsFullscreen;
  g_settings.setFullscreen = link.setFullscreen ? link.setFullscreen : ownSetFullscreen;
}

void set_frame_draw_callback(FrameDrawFn fn) { g_drawFn = fn; }
void set_device_reset_callback(DeviceResetFn fn) { g_resetFn = fn; }
// A non-null hook replaces realFencePoll in render_frame.
void set_fence_poll_hook(FencePollFn fn) { g_fencePollHook = fn; }

bool d3d_device_open() { return g_dev.open; }
int screen_width() { return g_dev.screenW; }
int scene_width() { return g_dev.sceneW; }
int scene_height() { return g_dev.sceneH; }

// Rounds to the nearest pixel and keeps at least one: 1080 at 75 percent gives (81000 + 50) / 100
// = 810, while 1 at 1 percent gives 0, raised to 1.
int scene_side(int screenSide) {
  const int s = (screenSide * g_scenePercent + 50) / 100;
  return s < 1 ? 1 : s;
}

bool set_scene_scale(int percent) {
  // Clamped to 1..100; an unchanged value does nothing.
  percent = percent < 1 ? 1 : percent > 100 ? 100 : percent;
  if (percent == g_scenePercent) return true;
  g_scenePercent = percent;
  // Without live scene targets only the percentage is stored; the next makeSceneTargets uses it.
  if (!g_dev.open || g_dev.lost || !g_dev.sceneColor) return true;
  // Targets are unbound before the release so the framebuffer drops its attachments. The back
  // buffer is bound again afterwards, whether or not the remake succeeded.
  unbindTargets();
  releaseSceneTargets();
  const bool ok = makeSceneTargets() && textures_remake_scene_sized();
  // Marking the device lost refuses scenes and presents, and it makes resize_d3d reset even at the
  // same size.
  if (!ok) g_dev.lost = true;
  set_back_buffer_target();
  return ok;
}
int screen_height() { return g_dev.screenH; }
int frame_ring_index() { return g_dev.ring; }

bool init_d3d(void* window, int width, int height) {
  // Closing first means a second init starts from an empty device.
  close_d3d();
  if (!window) return false;
  // A context failure is retried once with the fallback flag. If both fail, the result is false
  // with no device open.
  if (!gl_context_create(window)) {
    logLine("failed HARDWARE_VERTEXPROCESSING, trying software one");
    if (!gl_context_create(window, true)) return false;
  }
  // A 4.5 core context offers every entry point; a driver that does not is
  // one we cannot draw with at all.
  if (const char* missing = gl_load_functions())
    fatal("the OpenGL driver lacks the entry point %s (OpenGL 4.5 core is needed)", missing);

  int w = width, h = height;
  // Fullscreen takes the display's size and ignores width and height.
  if (g_settings.isFullscreen()) {
    gl_display_size(&w, &h);
    gl_set_fullscreen(true, 0, 0);
  }
  gl_set_swap_interval(g_settings.vsync() ? 1 : 0);
  // The device state is zeroed after the context exists, so every name below starts at 0.
  g_dev = Device{};
  g_dev.open = true;
  g_dev.screenW = w;
  g_dev.screenH = h;
  g_dev.view = g_dev.proj = IDENTITY;
  // The back buffers come first. Any later failure goes through close_d3d, which deletes whatever
  // was made.
  if (uint32_t code = makeBackBuffers(w, h, g_dev.backColor)) {
    logLine("failed to create the back buffer (code 0x%08X)", code);
    close_d3d();
    return false;
  }
  glCreateFramebuffers(1, &g_dev.targetFbo);
  glCreateFramebuffers(1, &g_dev.readFbo);
  glCreateFramebuffers(1, &g_dev.blitFbo);
  // targetFbo stays the bound draw framebuffer; present_frame binds it again after its blit.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_dev.targetFbo);
  glCreateBuffers(1, &g_dev.quadVbo);
  glNamedBufferStorage(g_dev.quadVbo, sizeof QUAD_VERTICES, QUAD_VERTICES, 0);
  glCreateVertexArrays(1, &g_dev.quadVao);
  // The quad's positions feed the attribute location the shaders use for position usage 0, through
  // a single binding with a 12-byte stride.
  int loc = vertex_attrib_location(VEU_POSITION, 0);
  glEnableVertexArrayAttrib(g_dev.quadVao, loc);
  glVertexArrayAttribFormat(g_dev.quadVao, loc, 3, GL_FLOAT, GL_FALSE, 0);
  glVertexArrayAttribBinding(g_dev.quadVao, loc, 0);
  glVertexArrayVertexBuffer(g_dev.quadVao, 0, g_dev.quadVbo, 0, 12);
  glCreateSamplers(MAX_SAMPLER_STAGES, g_dev.samplers);
  // Each unit gets its own sampler once; stage state is later changed on these objects, which are
  // never rebound.
  for (int i = 0; i < MAX_SAMPLER_STAGES; i++) glBindSampler(i, g_dev.samplers[i]);
  setDefaultStates();

  if (!makeSceneTargets()) {
    close_d3d();
    return false;
  }
  // Fences, sampler defaults and the back-buffer target all rely on the objects created above.
  makeFences();
  setSamplerDefaults();
  set_back_buffer_target();
  chooseTextureMemorySource();
  logLine("init d3d ok (%dx%d)", g_dev.screenW, g_dev.screenH);
  return true;
}

namespace {
// The query object of gpu_timer_begin/end; made on first use.
GLuint g_timerQuery = 0;
bool g_timerRunning = false;
}  // namespace

// The query is made on first use, and a second begin while one runs is ignored. Running is
// recorded only when GL reported no error.
void gpu_timer_begin() {
  if (!g_dev.open || g_timerRunning) return;
  if (!g_timerQuery) glGenQueries(1, &g_timerQuery);
  glBeginQuery(GL_TIME_ELAPSED, g_timerQuery);
  g_timerRunning = gl_result() == D3D_OK;
}

uint64_t gpu_timer_end() {
  if (!g_dev.open || !g_timerRunning) return 0;
  g_timerRunning = false;
  glEndQuery(GL_TIME_ELAPSED);
  GLuint64 ns = 0;
  // GL_QUERY_RESULT waits until the timed work has finished on the GPU. Zero comes back on error
  // or when no timer runs.
  glGetQueryObjectui64v(g_timerQuery, GL_QUERY_RESULT, &ns);
  return gl_result() == D3D_OK ? uint64_t(ns) : 0;
}

void close_d3d() {
  // Without any context there is nothing to delete, so only the open flag is cleared.
  if (!gl_context_exists()) {
    g_dev.open = false;
    return;
  }
  logLine("close d3d");
  // The driver's worker threads finish what they were given before
  // anything they may still read is deleted.
  if (gl_usable()) glFinish();
  // The units' release paths run even when GL is unusable; textures and fences then only forget
  // their names.
  gpu_timing_release();
  release_capture();
  releaseFences();
  textures_release_all();
  buffers_release_all();
  vdecls_release_all();
  shaders_release_all();
  if (gl_usable()) {
    if (g_timerQuery) glDeleteQueries(1, &g_timerQuery);
    releaseSceneTargets();
    releaseBackBuffers();
    if (g_dev.quadVao) glDeleteVertexArrays(1, &g_dev.quadVao);
    if (g_dev.quadVbo) glDeleteBuffers(1, &g_dev.quadVbo);
    if (g_dev.samplers[0]) glDeleteSamplers(MAX_SAMPLER_STAGES, g_dev.samplers);
    GLuint fbos[3] = {g_dev.targetFbo, g_dev.readFbo, g_dev.blitFbo};
    glDeleteFramebuffers(3, fbos);
  }
  // The state is zeroed so a later init_d3d starts clean. The timer statics live outside g_dev, so
  // they are reset by hand.
  g_dev = Device{};
  g_timerQuery = 0;
  g_timerRunning = false;
  gl_context_destroy();
}

// Leaves the GL names in g_dev untouched; only the open flag changes, so later calls return early.
void abandon_d3d() {
  gl_context_abandon();
  g_dev.open = false;
}

bool resize_d3d(int width, int height, bool fullscreen) {
  if (!g_dev.open) return false;
  // A zero keeps the current side.
  int w = width ? width : g_dev.screenW;
  int h = height ? height : g_dev.screenH;
  // After a failed reset the same size must still reset, or the device
  // would stay without targets for good.
  if (w == g_dev.screenW && h == g_dev.screenH && fullscreen == g_settings.isFullscreen() && !g_dev.lost) return true;
  const char* mode = fullscreen ? "fullscreen" : "windowed";
  logLine("=== resizing d3d to %dx%d %s", w, h, mode);

  // Dynamic buffers, default-pool textures, fences, the bound targets and the scene targets are
  // all let go before the new back buffer is made. Managed textures stay.
  buffers_unbind();
  buffers_release_dynamic();
  texture_stages_unbind();
  textures_release_default_pool();
  releaseFences();
  unbindTargets();
  releaseSceneTargets();

  // Fullscreen uses the display size and overrides the request.
  if (fullscreen) gl_display_size(&w, &h);
  // The reset proper: a new back buffer, then the window's mode. Made first
  // so that a refused size leaves the window and the fullscreen state alone.
  GLuint back[2] = {0, 0};
  // Made before the window changes, so a refusal returns with the old back buffer, size and
  // fullscreen state. The device is then marked lost, and the scene targets and default-pool
  // textures stay released until a later resize succeeds.
  uint32_t code = makeBackBuffers(w, h, back);
  if (code == D3D_OK && !gl_set_fullscreen(fullscreen, w, h)) {
    glDeleteTextures(2, back);
    code = D3DERR_NOTAVAILABLE;
  }
  if (code) {
    logLine("Reset failed (code 0x%08X)", code);
    g_dev.lost = true;
    return false;
  }
  // The old back buffers are replaced only once the new pair and the mode change have both
  // succeeded; backIndex restarts at 0.
  releaseBackBuffers();
  g_dev.backColor[0] = back[0];
  g_dev.backColor[1] = back[1];
  g_dev.backIndex = 0;
  g_settings.setFullscreen(fullscreen);
  gl_set_swap_interval(g_settings.vsync() ? 1 : 0);
  g_dev.screenW = w;
  g_dev.screenH = h;

  // Default-pool textures, screen- and scene-sized ones included, are remade at the new screen
  // size before the scene targets.
  textures_recreate_default_pool();
  buffers_recreate_dynamic();
  // A failure here leaves the device lost; the textures already recreated stay.
  if (!makeSceneTargets()) {
    logLine("failed to recreate scene RT");
    g_dev.lost = true;
    return false;
  }
  g_dev.lost = false;
  makeFences();
  setSamplerDefaults();
  set_back_buffer_target();
  logLine("resized d3d to %dx%d %s", w, h, mode);
  // The owner's reset callback runs last, once the targets are bound again.
  if (g_resetFn) g_resetFn();
  return true;
}

bool render_frame(float seconds) {
  if (!g_dev.open) return false;
  // The two fences alternate by call, so a frame polls the fence set two calls earlier. Example:
  // call 1 draws on ring 0 and fences it, call 2 uses ring 1, and call 3 polls ring 0's fence and
  // skips while call 1's work is unfinished.
  int ring = g_dev.ring;
  if (g_dev.fenceMade[ring]) {
    FencePoll poll = g_fencePollHook ? g_fencePollHook(ring) : realFencePoll(ring);
    // Busy or lost returns false without changing ring, so the next call polls the same fence.
    // FENCE_FAILED draws anyway.
    if (poll == FENCE_BUSY || poll == FENCE_LOST) return false;
  }
  // Begin scene: refused on a device whose reset failed, or inside a scene.
  if (g_dev.lost || g_dev.inScene) return false;
  g_dev.inScene = true;
  // Culling is switched on again at each scene start, so a callback that turned it off does not
  // carry that into the next frame.
  set_cull(true);
  if (g_drawFn) g_drawFn(seconds);
  gpu_timing_frame_end();
  g_dev.inScene = false;
  // The ring's fence is replaced after the frame's commands, and then the ring flips.
  if (g_dev.fenceMade[ring]) issueFence(ring);
  g_dev.ring = 1 - ring;
  return true;
}

uint32_t present_frame() {
  if (!g_dev.open) return D3DERR_INVALIDCALL;
  // A lost device presents nothing until a reset succeeds.
  if (g_dev.lost) return D3DERR_DEVICELOST;
  int dw = 0, dh = 0;
  // When the drawable's size differs from the back buffer's, the blit filters linearly.
  gl_drawable_size(&dw, &dh);
  GLuint back = g_dev.backColor[g_dev.backIndex];
  glNamedFramebufferTexture(g_dev.readFbo, GL_COLOR_ATTACHMENT0, back, 0);
  GLboolean cm[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, cm);
  // Blits honour the colour write mask, so full writes are forced and the caller's mask is
  // restored afterwards.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Row 0 of the back buffer is the top of the picture; the window's is the
  // bottom, hence the flipped destination rectangle.
  bool scaled = dw != g_dev.screenW || dh != g_dev.screenH;
  gpu_pass("present");
  glBlitNamedFramebuffer(g_dev.readFbo, 0, 0, 0, g_dev.screenW, g_dev.screenH, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                         scaled ? GL_LINEAR : GL_NEAREST);
  gpu_pass_end();
  glColorMask(cm[0], cm[1], cm[2], cm[3]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_dev.targetFbo);
  gl_swap();
  // The presented texture becomes the front buffer that captures read, and the other texture
  // becomes the back buffer.
  g_dev.backIndex = 1 - g_dev.backIndex;
  // The back buffer stays "back buffer 0" for whoever has it bound.
  if (g_dev.rtIsBackBuffer) set_back_buffer_target();
  return D3D_OK;
}

// Runs outside render_frame's fence ring and skips drawing when the device is lost or already in a
// scene, but it always calls present_frame, which refuses on a lost device.
void render_message_frame(void (*draw)()) {
  if (g_dev.open && !g_dev.lost && !g_dev.inScene) {
    g_dev.inScene = true;
    set_cull(true);
    if (draw) draw();
    g_dev.inScene = false;
  }
  present_frame();
}

namespace {

// Saturates at 0xFFFFFFFF, so 6 GiB is reported as just under 4 GiB.
uint32_t clampBytes(uint64_t bytes) { return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes); }

// Picks the free-memory source once; the extension checks and the window
// system's query are too slow for every frame's overlay.
void chooseTextureMemorySource() {
  uint32_t mb = 0;
  // The first match wins: NVX, then ATI, then the Mesa renderer query, then the fixed budget.
  if (gl_has_extension("GL_NVX_gpu_memory_info")) {
    g_dev.texMemSource = TEX_MEM_NVX;
    logLine("texture memory: free video memory of GL_NVX_gpu_memory_info");
  } else if (gl_has_extension("GL_ATI_meminfo")) {
    g_dev.texMemSource = TEX_MEM_ATI;
    logLine("texture memory: free texture memory of GL_ATI_meminfo");
  } else if (gl_renderer_video_memory_mb(&mb)) {
    g_dev.texMemSource = TEX_MEM_MESA;
    // Megabytes to bytes: 2048 MB becomes 2048 << 20.
    g_dev.videoBytes = uint64_t(mb) << 20;
    logLine("texture memory: %u MB video memory of GLX_MESA_query_renderer, less our allocations", mb);
  } else {
    g_dev.texMemSource = TEX_MEM_BUDGET;
    logLine("texture memory: no driver figure, a %u MB budget less our allocations",
            unsigned(TEXTURE_MEMORY_BUDGET >> 20));
  }
}

}  // namespace

uint32_t available_texture_memory() {
  bool device = g_dev.open;
  ASSERT(device);
  switch (g_dev.texMemSource) {
    case TEX_MEM_NVX: {
      GLint kb = 0;
      glGetIntegerv(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, &kb);
      // NVX reports kilobytes, and negative values become zero. Example: 3145728 KB gives
      // 3221225472 bytes, which fits in 32 bits.
      return clampBytes(uint64_t(kb > 0 ? kb : 0) * 1024);
    }
    case TEX_MEM_ATI: {
      GLint info[4] = {};
      glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, info);
      return clampBytes(uint64_t(info[0] > 0 ? info[0] : 0) * 1024);
    }
    case TEX_MEM_MESA: {
      const uint64_t used = g_dev.trackedBytes;
      // Video memory less what this layer tracks; zero once the tracked amount reaches it.
      return used >= g_dev.videoBytes ? 0 : clampBytes(g_dev.videoBytes - used);
    }
    default: {
      const uint64_t used = g_dev.trackedBytes;
      // The 1 GiB budget works the same way: 256 MiB tracked leaves 768 MiB.
      return used >= TEXTURE_MEMORY_BUDGET ? 0 : clampBytes(TEXTURE_MEMORY_BUDGET - used);
    }
  }
}

TexMemSource texture_memory_source() { return TexMemSource(g_dev.texMemSource); }

void set_scene_target() {
  if (!g_dev.open || !g_dev.sceneColor) return;
  // Extra targets are dropped, so the scene draws into its colour texture alone, with scene depth
  // attached.
  for (int i = 1; i < MAX_RENDER_TARGETS; i++) g_dev.rt[i] = 0;
  setTarget0(g_dev.sceneColor, g_dev.sceneW, g_dev.sceneH);
  g_dev.depthBound = true;
  g_dev.rtIsBackBuffer = false;
  applyTargets();
}

void resolve_scene(TextureHandle tex) {
  // tex must be allocated. The completeness check returns early when tex cannot serve as a colour
  // target, as with a compressed format.
  ASSERT(tex && tex->tex);
  if (!g_dev.open || !g_dev.sceneColor) return;
  int tw = tex->allocWidth, th = tex->allocHeight;
  glNamedFramebufferTexture(g_dev.readFbo, GL_COLOR_ATTACHMENT0, g_dev.sceneColor, 0);
  glNamedFramebufferTexture(g_dev.blitFbo, GL_COLOR_ATTACHMENT0, tex->tex, 0);
  if (glCheckNamedFramebufferStatus(g_dev.blitFbo, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return;
  GLboolean cm[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, cm);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // A scene drawn smaller than the target is scaled up here, so whatever
  // reads the scene image sees it at the screen's size.
  const bool scaled = g_dev.sceneW != tw || g_dev.sceneH != th;
  // Example: a 960 x 540 scene blitted into a 1920 x 1080 texture is scaled by two with linear
  // filtering.
  glBlitNamedFramebuffer(g_dev.readFbo, g_dev.blitFbo, 0, 0, g_dev.sceneW, g_dev.sceneH, 0, 0, tw, th,
                         GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
  glColorMask(cm[0], cm[1], cm[2], cm[3]);
  // Detached afterwards so the texture does not stay attached to blitFbo.
  glNamedFramebufferTexture(g_dev.blitFbo, GL_COLOR_ATTACHMENT0, 0, 0);
}

void set_target_texture(TextureHandle tex, int index) {
  if (!g_dev.open || index < 0 || index >= MAX_RENDER_TARGETS) return;
  // A null or unallocated texture clears that slot; clearing slot 0 also drops the back-buffer
  // flag.
  if (!tex || !tex->tex) {
    g_dev.rt[index] = 0;
    if (index == 0) g_dev.rtIsBackBuffer = false;
  } else if (index == 0) {
    setTarget0(tex->tex, tex->allocWidth, tex->allocHeight);
    // A new target 0 loses depth, because its size need not match the scene depth buffer.
    g_dev.depthBound = false;
    g_dev.rtIsBackBuffer = false;
  } else {
    g_dev.rt[index] = tex->tex;
  }
  applyTargets();
}

bool set_target_texture_scene_depth(TextureHandle tex) {
  // The texture becomes target 0 in every case. Depth is added only when the texture matches the
  // scene size exactly; otherwise the result is false and no depth is bound.
  set_target_texture(tex, 0);
  if (!g_dev.open || !tex || !tex->tex || !g_dev.sceneDepth) return false;
  if (tex->allocWidth != g_dev.sceneW || tex->allocHeight != g_dev.sceneH) return false;
  g_dev.depthBound = true;
  applyTargets();
  return true;
}

bool copy_texture(TextureHandle src, TextureHandle dst) {
  // Source and destination need the same format and level-0 size; only level 0 is copied.
  if (!g_dev.open || !src || !dst || !src->tex || !dst->tex || src->format != dst->format) return false;
  if (src->allocWidth != dst->allocWidth || src->allocHeight != dst->allocHeight) return false;
  gl_result();
  glCopyImageSubData(src->tex, GL_TEXTURE_2D, 0, 0, 0, 0, dst->tex, GL_TEXTURE_2D, 0, 0, 0, 0, src->allocWidth,
                     src->allocHeight, 1);
  return gl_result() == D3D_OK;
}

void set_back_buffer_target() {
  if (!g_dev.open || !g_dev.backColor[0]) return;
  // backIndex picks which of the two textures is the back buffer at this moment.
  setTarget0(g_dev.backColor[g_dev.backIndex], g_dev.screenW, g_dev.screenH);
  g_dev.depthBound = false;
  g_dev.rtIsBackBuffer = true;
  applyTargets();
}

void clear_all(uint32_t argb) { clearTargets(true, argb, true); }
void clear_color(uint32_t argb) { clearTargets(true, argb, false); }
void clear_depth() { clearTargets(false, 0, true); }

void draw_fullscreen_quad() {
  // Uses the full-screen shader variant. No vertex declaration is needed, since the quad has its
  // own vertex array.
  if (!g_dev.open || !shader_state_apply(true)) return;
  glBindVertexArray(g_dev.quadVao);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void draw_indexed(D3DPRIMITIVETYPE type, int baseVertex, int minIndex, int vertexCount, int startIndex, int primCount) {
  if (!g_dev.open) return;
  int indexCount = 0;
  GLenum mode = glPrimitive(type, primCount, &indexCount);
  if (indexCount <= 0) return;
  uint32_t code = D3DERR_INVALIDCALL;
  if (shader_state_apply() && vertex_state_apply(true)) {
    // Indices are 16-bit, so startIndex 30 starts at byte 60 of the index buffer.
    const void* offset = reinterpret_cast<const void*>(uintptr_t(startIndex) * 2);
    // instanceCount comes from set_instancing; zero draws once, without instancing.
    if (g_dev.instanceCount > 0)
      glDrawElementsInstancedBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, offset, g_dev.instanceCount, baseVertex);
    else
      glDrawElementsBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, offset, baseVertex);
    code = gl_result();
  }
  // Any failure is fatal, a missing shader or vertex state included.
  if (code) fatal("draw_indexed failed (code 0x%08X)", code);
}

void draw_indexed_ranges(D3DPRIMITIVETYPE type, int baseVertex, int minIndex, int vertexCount, const int* startIndex,
                         const int* indexCount, int ranges) {
  (void)minIndex;
  (void)vertexCount;
  if (!g_dev.open || ranges <= 0) return;
  constexpr int MAX_RANGES = 1024;
  ASSERT(ranges <= MAX_RANGES);
  int unused = 0;
  // Called with one primitive only to get the GL mode and to reject unknown types; the counts come
  // from indexCount for each range.
  const GLenum mode = glPrimitive(type, 1, &unused);
  if (unused <= 0) return;
  // Static scratch arrays bounded by MAX_RANGES; the ASSERT above keeps ranges within it.
  static const void* offsets[MAX_RANGES];
  static GLint baseVertices[MAX_RANGES];
  for (int i = 0; i < ranges; i++) {
    offsets[i] = reinterpret_cast<const void*>(uintptr_t(startIndex[i]) * 2);
    // Every range shares the same base vertex.
    baseVertices[i] = baseVertex;
  }
  uint32_t code = D3DERR_INVALIDCALL;
  if (shader_state_apply() && vertex_state_apply(true)) {
    glMultiDrawElementsBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, offsets, ranges, baseVertices);
    code = gl_result();
  }
  if (code) fatal("draw_indexed_ranges failed (code 0x%08X)", code);
}

void draw_prim(D3DPRIMITIVETYPE type, int startVertex, int primCount) {
  if (!g_dev.open) return;
  int vertexCount = 0;
  GLenum mode = glPrimitive(type, primCount, &vertexCount);
  if (vertexCount <= 0) return;  // unknown types too (GL_POINTS is 0, the value of GL_NONE)
  uint32_t code = D3DERR_INVALIDCALL;
  if (shader_state_apply() && vertex_state_apply(false)) {
    // startVertex is the first vertex in the bound streams; vertexCount comes from glPrimitive.
    glDrawArrays(mode, startVertex, vertexCount);
    code = gl_result();
  }
  if (code) fatal("draw_prim failed (code 0x%08X)", code);
}

// Negative counts become 0, which turns instancing off.
void set_instancing(int count) { g_dev.instanceCount = count > 0 ? count : 0; }

void set_view(const D3DMatrix& view) { g_dev.view = view; }

// Left-handed perspective in row-vector form with depth 0..1: z_clip = q * z - zNear * q and w =
// z. Example: zNear 1 and zFar 101 give q = 1.01, so depth is 0 at z = 1 and (102.01 - 1.01) / 101
// = 1 at z = 101.
void set_projection(float fovY, float aspect, float zNear, float zFar) {
  float ys = 1.0f / std::tan(fovY / 2);
  float xs = ys / aspect;
  float q = zFar / (zFar - zNear);
  D3DMatrix p = {{{xs, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, q, 1}, {0, 0, -zNear * q, 0}}};
  g_dev.proj = p;
}

// Row-vector order: a point goes through the view first, then the projection.
void get_view_projection(D3DMatrix* out) { multiply(g_dev.view, g_dev.proj, out); }
void get_projection(D3DMatrix* out) { *out = g_dev.proj; }

void set_blend_off() {
  if (g_dev.open) glDisable(GL_BLEND);
}
void set_alpha_blend() {
  if (!g_dev.open) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
// References below 1 turn the alpha test off; the shaders' epilogues read the value.
void set_alpha_test(int reference) { g_dev.alphaRef = reference < 1 ? 0 : reference; }
void set_cull(bool on) {
  if (!g_dev.open) return;
  if (on)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
}
void set_depth_test(bool on) {
  if (!g_dev.open) return;
  if (on)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
}
void set_depth_write(bool on) {
  if (g_dev.open) glDepthMask(on ? GL_TRUE : GL_FALSE);
}
void set_color_write(uint32_t mask) {
  // Bit 0 is red, 1 green, 2 blue and 3 alpha, so mask 7 writes colour but not alpha.
  if (g_dev.open) glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}
void set_wireframe(bool on) {
  if (g_dev.open) glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
}

const void* capture_front_buffer(int* width, int* height, int* pitch) {
  // Any earlier capture is freed first, so at most one buffer is held at a time.
  release_capture();
  if (!g_dev.open || g_dev.lost) return nullptr;
  int dispW = 0, dispH = 0;
  gl_display_size(&dispW, &dispH);
  if (dispW <= 0 || dispH <= 0) return nullptr;
  int ox = 0, oy = 0;
  // Clips the window's rectangle, placed at its origin, to the display. Example: origin x -100
  // with an 800-wide screen on a 1920-wide display gives left 0 and w 700.
  gl_window_origin(&ox, &oy);
  int left = ox, top = oy, w = g_dev.screenW, h = g_dev.screenH;
  if (left < 0) w += left, left = 0;
  if (top < 0) h += top, top = 0;
  if (left + w > dispW) w = dispW - left;
  if (top + h > dispH) h = dispH - top;
  if (w <= 0 || h <= 0) return nullptr;
  // The whole front buffer is read, and the returned pointer skips to the first visible pixel. In
  // the example above left - ox = 100, which is 400 bytes into each row.
  size_t rowBytes = size_t(g_dev.screenW) * 4;
  size_t bytes = rowBytes * size_t(g_dev.screenH);
  g_dev.capture = static_cast<unsigned char*>(malloc(bytes));
  if (!g_dev.capture) return nullptr;
  // The front buffer is the texture that present_frame last presented.
  GLuint front = g_dev.backColor[1 - g_dev.backIndex];
  glGetTextureImage(front, 0, GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(bytes), g_dev.capture);
  if (gl_result()) {
    release_capture();
    return nullptr;
  }
  *width = w;
  *height = h;
  *pitch = int(rowBytes);
  // Screen pixel (x, y) is back-buffer pixel (x - ox, y - oy).
  return g_dev.capture + size_t(top - oy) * rowBytes + size_t(left - ox) * 4;
}

void release_capture() {
  free(g_dev.capture);
  g_dev.capture = nullptr;
}

// Reads the scene colour texture at scene size as B, G, R, A bytes; dstBytes bounds the write.
bool read_scene_pixels(void* dst, int dstBytes) {
  if (!g_dev.open || !g_dev.sceneColor) return false;
  glGetTextureImage(g_dev.sceneColor, 0, GL_BGRA, GL_UNSIGNED_BYTE, dstBytes, dst);
  return gl_result() == D3D_OK;
}
