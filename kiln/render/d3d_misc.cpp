// Textures: the fixed table, per-stage sampler state, reset support and the
// DDS loader.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "misc/utils.h"
#include "platform/gl/gl_context.h"
#include "render/d3d_internal.h"
#include "render/ddsFile.h"

namespace {

// The fixed pool behind every TextureHandle: handles are pointers into this array, so entries
// never move, and a slot is reused only once isFree holds for it.
TextureEntry g_textures[MAX_TEXTURES];

// One row per supported Direct3D format: the GL storage format, the format and type used to upload
// and clear uncompressed levels, and the sizes levelBytes needs.
struct FormatInfo {
  D3DFORMAT format;
  GLenum internal;
  GLenum uploadFormat, uploadType;
  int bytesPerPixel;  // 0 for block-compressed formats
  int blockBytes;     // bytes per 4 x 4 block of compressed formats
  GLint swizzle[4];   // what the shaders see, as Direct3D fills missing channels
};

// A8R8G8B8 and X8R8G8B8 upload as GL_BGRA bytes, which matches their B, G, R, A memory order.
// X8R8G8B8 and the one- and two-channel formats swizzle their missing channels to one. A format
// absent here, D3DFMT_UNKNOWN included, makes findFormat return null, so creating such a texture
// fails.
const FormatInfo FORMATS[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, 0, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, 0, {GL_RED, GL_ONE, GL_ONE, GL_ONE}},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, 0, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, 0, {GL_RED, GL_ONE, GL_ONE, GL_ONE}},
    {D3DFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, 8, 0, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
};

// Linear search; null for a format not in FORMATS.
const FormatInfo* findFormat(D3DFORMAT f) {
  for (const FormatInfo& info : FORMATS)
    if (info.format == f) return &info;
  return nullptr;
}

// Indexed by the kind argument of create_render_texture and create_scene_texture. Slot 0, and any
// kind outside 1..8, gives D3DFMT_UNKNOWN, so such a request fails with a log line.
const D3DFORMAT KIND_FORMATS[9] = {D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, D3DFMT_G16R16, D3DFMT_R16F, D3DFMT_G16R16F,
                                   D3DFMT_A16B16G16R16F, D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F};

// Bytes of one level of w x h, and its row pitch (a row of blocks for
// compressed formats).
uint32_t levelBytes(const FormatInfo& f, int w, int h, int* pitch) {
  if (f.blockBytes) {
    // Blocks round up and never drop below one: w = 1 gives 1, w = 5 gives (5 + 3) / 4 = 2, and w
    // = 64 gives 16. A 64-wide DXT1 level therefore has a 128-byte pitch.
    int bw = w + 3 > 4 ? (w + 3) / 4 : 1;
    int bh = h + 3 > 4 ? (h + 3) / 4 : 1;
    if (pitch) *pitch = bw * f.blockBytes;
    return uint32_t(bw) * uint32_t(bh) * uint32_t(f.blockBytes);
  }
  if (pitch) *pitch = w * f.bytesPerPixel;
  return uint32_t(w) * uint32_t(h) * uint32_t(f.bytesPerPixel);
}

// A reset-marked entry has no GL texture, yet it still belongs to its owner, so it stays out of
// reuse until it is recreated or released.
bool isFree(const TextureEntry& e) { return e.tex == 0 && !e.resetMark; }

// Creates the GL texture of an entry from its recorded parameters.
uint32_t makeTexture(TextureEntry* e) {
  if (!g_dev.open) return D3DERR_INVALIDCALL;
  const FormatInfo* f = findFormat(e->format);
  if (!f) return D3DERR_INVALIDCALL;
  int w = e->width, h = e->height;
  if (w == 0 && h == 0) w = g_dev.screenW, h = g_dev.screenH;
  if (w < 0) {
    // A scene texture: the scene's size divided by -width, rounded up.
    const int divisor = -w;
    // Example: a 1920 x 1080 screen at scene scale 75 gives a 1440 x 810 scene. Divisor 4 then
    // gives (1440 + 3) / 4 = 360 by (810 + 3) / 4 = 203.
    w = (scene_side(g_dev.screenW) + divisor - 1) / divisor;
    h = (scene_side(g_dev.screenH) + divisor - 1) / divisor;
  }
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (w <= 0 || h <= 0 || w > maxSize || h > maxSize) return D3DERR_INVALIDCALL;
  // Zero or negative levels ask for the full chain; more levels than the full chain are refused.
  int levels = e->levels > 0 ? e->levels : dds_full_chain_levels(w, h);
  if (levels > dds_full_chain_levels(w, h)) return D3DERR_INVALIDCALL;
  // Drains errors left by earlier calls, so the check below reports only this creation.
  gl_result();
  GLuint tex = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &tex);
  glTextureStorage2D(tex, levels, f->internal, w, h);
  glTextureParameteriv(tex, GL_TEXTURE_SWIZZLE_RGBA, f->swizzle);
  if (uint32_t code = gl_result()) {
    glDeleteTextures(1, &tex);
    return code;
  }
  // Fresh textures start cleared, as a render texture re-made by a reset
  // comes back empty.
  if (!f->blockBytes) glClearTexImage(tex, 0, f->uploadFormat, f->uploadType, nullptr);
  // Example of the sum below: A8R8G8B8 at 4 x 4 with three levels holds 64 + 16 + 4 = 84 bytes.
  // DXT1 at the same size holds 8 bytes per level, because each level is at least one block.
  e->tex = tex;
  e->allocLevels = levels;
  e->allocWidth = w;
  e->allocHeight = h;
  e->bytes = 0;
  for (int i = 0; i < levels; i++) {
    e->bytes += levelBytes(*f, w, h, nullptr);
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  // trackedBytes feeds available_texture_memory for the sources that report a size less the
  // layer's own allocations.
  g_dev.trackedBytes += e->bytes;
  return D3D_OK;
}

void destroyTexture(TextureEntry* e) {
  if (e->tex) {
    if (gl_usable()) glDeleteTextures(1, &e->tex);
    // The count drops even when GL cannot be called, since the texture dies with the context
    // anyway.
    g_dev.trackedBytes -= e->bytes;
  }
  e->tex = 0;
  e->bytes = 0;
  // The CPU copy goes too, so a remade texture gets a fresh zeroed lock buffer on its next lock.
  free(e->lockBuffer);
  e->lockBuffer = nullptr;
}

// Every code other than wrap and border clamps to the edge.
GLint glAddress(int code) {
  if (code == TEX_ADDRESS_WRAP) return GL_REPEAT;
  if (code == TEX_ADDRESS_BORDER) return GL_CLAMP_TO_BORDER;
  return GL_CLAMP_TO_EDGE;
}

// DDS header fields (offsets from the start of the file, after "DDS ").
constexpr uint32_t DDS_MAGIC = 0x20534444;
}  // namespace

TextureHandle create_texture(int width, int height, int levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool) {
  TextureEntry* e = nullptr;
  // The first free slot wins; reset-marked entries are skipped.
  for (TextureEntry& t : g_textures)
    if (isFree(t)) {
      e = &t;
      break;
    }
  if (!e) {
    logLine("reached MAX_TEXTURES");
    return nullptr;
  }
  *e = TextureEntry{};
  e->width = width;
  e->height = height;
  e->levels = levels;
  e->usage = usage;
  e->format = format;
  e->pool = pool;
  // On failure the entry is zeroed again, leaving the slot free for the next request.
  if (uint32_t code = makeTexture(e)) {
    logLine("error creating texture (code 0x%08X)", code);
    *e = TextureEntry{};
    return nullptr;
  }
  return e;
}

TextureHandle create_render_texture(int width, int height, int kind) {
  D3DFORMAT f = kind >= 1 && kind <= 8 ? KIND_FORMATS[kind] : D3DFMT_UNKNOWN;
  return create_texture(width, height, 1, D3DUSAGE_RENDERTARGET, f, D3DPOOL_DEFAULT);
}

TextureHandle create_screen_texture() {
  return create_texture(0, 0, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
}

TextureHandle create_scene_texture(int divisor, int kind) {
  if (divisor < 1) return nullptr;
  D3DFORMAT f = kind >= 1 && kind <= 8 ? KIND_FORMATS[kind] : D3DFMT_UNKNOWN;
  // The negated divisor marks the entry as scene-sized; makeTexture and
  // textures_remake_scene_sized recognise it by its negative width.
  return create_texture(-divisor, -divisor, 1, D3DUSAGE_RENDERTARGET, f, D3DPOOL_DEFAULT);
}

TextureHandle create_managed_texture(int width, int height) {
  return create_texture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
}

uint32_t release_texture(TextureHandle tex) {
  // A null handle is accepted and reported as zero references.
  if (!tex) return 0;
  destroyTexture(tex);
  *tex = TextureEntry{};
  return 0;
}

void* lock_texture(TextureHandle tex, bool discard, int* pitch) {
  if (!tex) return nullptr;
  const FormatInfo* f = findFormat(tex->format);
  // Render targets and formats outside the table cannot be locked. Only level 0 is handed out.
  if (!tex->tex || !f || (tex->usage & D3DUSAGE_RENDERTARGET)) {
    logLine("error locking texture (code 0x%08X)", D3DERR_INVALIDCALL);
    return nullptr;
  }
  // Also stores the pitch in the entry. Example: a 64-wide A8R8G8B8 texture has a 256-byte pitch.
  uint32_t bytes = levelBytes(*f, tex->allocWidth, tex->allocHeight, &tex->lockPitch);
  // The lock buffer doubles as the level's CPU copy, so a lock without
  // discard sees what the last unlock uploaded.
  if (!tex->lockBuffer) tex->lockBuffer = static_cast<unsigned char*>(calloc(1, bytes));
  if (!tex->lockBuffer) {
    logLine("error locking texture (code 0x%08X)", D3DERR_OUTOFVIDEOMEMORY);
    return nullptr;
  }
  (void)discard;
  if (pitch) *pitch = tex->lockPitch;
  return tex->lockBuffer;
}

void unlock_texture(TextureHandle tex) {
  // Nothing is uploaded for a texture that was never locked.
  if (!tex || !tex->tex || !tex->lockBuffer) return;
  const FormatInfo* f = findFormat(tex->format);
  uint32_t bytes = levelBytes(*f, tex->allocWidth, tex->allocHeight, nullptr);
  // Uploads the whole of level 0 from the lock buffer; compressed formats go up as raw blocks.
  if (f->blockBytes)
    glCompressedTextureSubImage2D(tex->tex, 0, 0, 0, tex->allocWidth, tex->allocHeight, f->internal, GLsizei(bytes),
                                  tex->lockBuffer);
  else
    glTextureSubImage2D(tex->tex, 0, 0, 0, tex->allocWidth, tex->allocHeight, f->uploadFormat, f->uploadType,
                        tex->lockBuffer);
}

void set_texture(int stage, TextureHandle tex) {
  // Texture units reach up to MAX_TEXTURE_STAGES; a null handle unbinds the unit.
  if (!g_dev.open || stage < 0 || stage >= MAX_TEXTURE_STAGES) return;
  glBindTextureUnit(stage, tex ? tex->tex : 0);
}

void set_texture_filter(int stage, bool linear) {
  // Changes the sampler object that init_d3d bound to this unit, so the setting holds for whatever
  // texture is bound there later.
  if (!g_dev.open || stage < 0 || stage >= MAX_SAMPLER_STAGES) return;
  GLuint s = g_dev.samplers[stage];
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
}

void set_texture_address(int stage, int u, int v, int w) {
  if (!g_dev.open || stage < 0 || stage >= MAX_SAMPLER_STAGES) return;
  // Missing axes copy the one before: set_texture_address(0, TEX_ADDRESS_WRAP) sets all three axes
  // to GL_REPEAT.
  if (v < 0) v = u;
  if (w < 0) w = v;
  GLuint s = g_dev.samplers[stage];
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, glAddress(u));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, glAddress(v));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_R, glAddress(w));
}

TextureHandle load_dds_texture(const char* fileName) {
  char path[PATH_TEXT_SIZE * 4];
  // A path starting with '/' is used as given; any other path is taken relative to gl_app_dir().
  if (fileName[0] == '/')
    formatText(path, sizeof path, "%s", fileName);
  else
    formatText(path, sizeof path, "%s%s", gl_app_dir(), fileName);

  unsigned char* data = nullptr;
  size_t size = 0;
  bool ok = false;
  if (FILE* f = fopen(path, "rb")) {
    if (fseek(f, 0, SEEK_END) == 0) {
      long end = ftell(f);
      if (end >= 0 && fseek(f, 0, SEEK_SET) == 0) {
        size = size_t(end);
        // One byte is allocated for an empty file, so a null result still means failure; parse_dds
        // then judges the empty contents.
        data = static_cast<unsigned char*>(malloc(size ? size : 1));
        ok = data && fread(data, 1, size, f) == size;
      }
    }
    fclose(f);
  }
  // The file buffer is freed before each fatal call below.
  if (!ok) {
    free(data);
    fatal("Error loading file '%s'", path);
  }
  DdsInfo info;
  switch (parse_dds(data, size, &info)) {
    case DdsResult::OK: break;
    case DdsResult::INVALID_MIP_COUNT:
      free(data);
      fatal("Texture '%s' has an invalid mip count (%u)", path, info.mipCountField);
    case DdsResult::NOT_DDS:
      free(data);
      fatal("Texture '%s' is not a DDS", path);
  }
  // Requests the file's own mip count; makeTexture refuses more levels than the full chain.
  TextureHandle tex = create_texture(info.width, info.height, info.mips, 0, info.format, D3DPOOL_MANAGED);
  if (!tex) {
    free(data);
    fatal("Error creating texture from '%s'", path);
  }
  const FormatInfo* f = findFormat(info.format);
  const unsigned char* pos = data + DDS_DATA_OFFSET;
  int w = info.width, h = info.height;
  // A zero level0Bytes skips every upload.
  for (int level = 0; level < info.mips && info.level0Bytes; level++) {
    gl_result();
    // Levels lie back to back from DDS_DATA_OFFSET, so pos advances by each level's size.
    // Uncompressed data goes up as B, G, R, A bytes.
    const uint64_t bytes = dds_level_bytes(info, level, w, h);
    if (f->blockBytes)
      glCompressedTextureSubImage2D(tex->tex, level, 0, 0, w, h, f->internal, GLsizei(bytes), pos);
    else
      glTextureSubImage2D(tex->tex, level, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pos);
    pos += bytes;
    if (uint32_t code = gl_result()) {
      free(data);
      fatal("error loading texture '%s' (code 0x%08X)", path, code);
    }
    // Halving as makeTexture does keeps each upload the size of the allocated level.
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  free(data);
  logLine("loaded DDS texture '%s'", path);
  return tex;
}

// Null or unallocated handles report 0 x 0.
void get_texture_size(TextureHandle tex, int* width, int* height) {
  *width = tex && tex->tex ? tex->allocWidth : 0;
  *height = tex && tex->tex ? tex->allocHeight : 0;
}

bool read_texture_pixels(TextureHandle tex, int level, void* dst, int dstBytes) {
  // Levels outside the allocation are refused before any GL call; dstBytes bounds the write.
  if (!tex || !tex->tex || level < 0 || level >= tex->allocLevels) return false;
  gl_result();
  glGetTextureImage(tex->tex, level, GL_BGRA, GL_UNSIGNED_BYTE, dstBytes, dst);
  return gl_result() == D3D_OK;
}

int texture_count() {
  int n = 0;
  // Reset-marked entries count as in use.
  for (const TextureEntry& t : g_textures) n += !isFree(t);
  return n;
}

void texture_stages_unbind() {
  // Clears every unit up to MAX_TEXTURE_STAGES, not only those set_texture touched.
  for (int i = 0; i < MAX_TEXTURE_STAGES; i++) glBindTextureUnit(i, 0);
}

void textures_release_default_pool() {
  // Only default-pool textures are released; managed ones keep their GL textures and contents
  // across a reset.
  for (TextureEntry& t : g_textures)
    if (t.tex && t.pool == D3DPOOL_DEFAULT) {
      destroyTexture(&t);
      // The mark keeps the entry reserved and selects it for textures_recreate_default_pool.
      t.resetMark = true;
    }
}

void textures_recreate_default_pool() {
  for (TextureEntry& t : g_textures)
    if (t.resetMark && t.pool == D3DPOOL_DEFAULT) {
      t.resetMark = false;
      // Rebuilt from the recorded request, so screen- and scene-sized entries take the new size;
      // contents come back cleared for uncompressed formats.
      if (uint32_t code = makeTexture(&t)) {
        logLine("error recreating texture (code 0x%08X)", code);
        // A failure frees the slot outright, while the owner's handle still points at it.
        t = TextureEntry{};
      }
    }
}

bool textures_remake_scene_sized() {
  bool ok = true;
  for (TextureEntry& t : g_textures)
    if (t.tex && t.width < 0) {
      destroyTexture(&t);
      if (uint32_t code = makeTexture(&t)) {
        logLine("error recreating texture (code 0x%08X)", code);
        // Kept as a reset-marked entry: its owner still holds and releases it.
        t.resetMark = true;
        ok = false;
      }
    }
  return ok;
}

void textures_release_all() {
  // Every slot is destroyed and zeroed, reset-marked ones included.
  for (TextureEntry& t : g_textures) {
    destroyTexture(&t);
    t = TextureEntry{};
  }
}
