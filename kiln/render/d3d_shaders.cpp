// Shader pairs from the cache files, and the constant registers.
//
// A cache file holds the GLSL text of both stages (see d3d_shader_abi.h);
// loading compiles and links them, which is all the driver must do. The
// registers c0.. are kept here as device state and uploaded to whichever
// program draws, so values set before a shader change stay in force.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "misc/utils.h"
#include "platform/gl/gl_context.h"
#include "render/d3d_internal.h"
#include "render/shaderCacheFile.h"

namespace {

ShaderEntry g_shaders[MAX_SHADERS];
ShaderHandle g_current = nullptr;

float g_vc[VS_CONSTANT_REGISTERS][4];
float g_pc[PS_CONSTANT_REGISTERS][4];
uint64_t g_vcVersion = 1, g_pcVersion = 1;

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Bytes of a define list including its final empty string.
int defineListBytes(const char* defines) {
  if (!defines) return 1;
  int l = 0;
  while (defines[l]) l += int(strlen(defines + l)) + 1;
  return l + 1;
}

GLuint compileStage(GLenum stage, const char* text, int length, const char* name) {
  GLuint s = glCreateShader(stage);
  if (!s) return 0;
  GLint len = length;
  glShaderSource(s, 1, &text, &len);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char info[1024] = {};
    glGetShaderInfoLog(s, sizeof info, nullptr, info);
    logLine("shader '%s' %s stage: %s", name, stage == GL_VERTEX_SHADER ? "vertex" : "pixel", info);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

void arrayUniform(GLuint program, const char* name, int* location, int* count) {
  *location = glGetUniformLocation(program, name);
  *count = 0;
  if (*location < 0) return;
  GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, name);
  if (index == GL_INVALID_INDEX) return;
  GLenum prop = GL_ARRAY_SIZE;
  GLint size = 0;
  glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &prop, 1, nullptr, &size);
  *count = size;
}

// The whole file, or false (with nothing allocated) when it can't be read.
bool readWholeFile(const char* path, unsigned char** data, size_t* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  long end = -1;
  if (fseek(f, 0, SEEK_END) == 0) end = ftell(f);
  bool ok = end >= 0 && fseek(f, 0, SEEK_SET) == 0;
  *data = ok ? static_cast<unsigned char*>(malloc(size_t(end) + 1)) : nullptr;
  ok = ok && *data && fread(*data, 1, size_t(end), f) == size_t(end);
  fclose(f);
  if (!ok) {
    free(*data);
    *data = nullptr;
    return false;
  }
  *size = size_t(end);
  return true;
}

// Loads the entry's programs from its cache file; false on any failure. The
// file is checked in full before the driver sees any of it.
bool loadFromCache(ShaderEntry* e) {
  char rel[PATH_TEXT_SIZE * 2];
  shader_cache_name(rel, sizeof rel, e->name, e->defines);
  char path[PATH_TEXT_SIZE * 4];
  formatText(path, sizeof path, "%s%s", gl_app_dir(), rel);
  e->names.clear();

  unsigned char* data = nullptr;
  size_t size = 0;
  if (!readWholeFile(path, &data, &size)) {
    logLine("can't open file '%s'", path);
    return false;
  }
  ShaderCacheContents c;
  const ShaderCacheResult parsed = parse_shader_cache(data, size, SHADER_NAME_SIZE, &c);
  if (parsed != ShaderCacheResult::OK) {
    logLine("shader cache '%s': %s", path, shader_cache_result_text(parsed));
    free(data);
    return false;
  }
  for (int i = 0, pos = 0; i < c.nameCount; i++) {
    ShaderName sn;
    int l = 0;
    while (pos + l < c.namesBytes && c.names[pos + l]) l++;
    memcpy(sn.text, c.names + pos, size_t(l));
    sn.text[l] = 0;
    e->names.push(sn);
    pos += l + 1;
  }
  e->vs = compileStage(GL_VERTEX_SHADER, c.vertex, c.vertexBytes, e->name);
  bool ok = e->vs != 0;
  if (ok) {
    e->ps = compileStage(GL_FRAGMENT_SHADER, c.pixel, c.pixelBytes, e->name);
    ok = e->ps != 0;
  }
  free(data);
  if (ok) {
    e->program = glCreateProgram();
    glAttachShader(e->program, e->vs);
    glAttachShader(e->program, e->ps);
    glLinkProgram(e->program);
    GLint linked = 0;
    glGetProgramiv(e->program, GL_LINK_STATUS, &linked);
    if (!linked) {
      char info[1024] = {};
      glGetProgramInfoLog(e->program, sizeof info, nullptr, info);
      logLine("shader '%s' link: %s", e->name, info);
      ok = false;
    }
  }
  if (!ok) return false;
  arrayUniform(e->program, "vc", &e->vcLocation, &e->vcCount);
  arrayUniform(e->program, "pc", &e->pcLocation, &e->pcCount);
  e->pixelOffsetLocation = glGetUniformLocation(e->program, "d3d_pixel_offset");
  e->alphaTestLocation = glGetUniformLocation(e->program, "d3d_alpha_test");
  e->vcVersion = e->pcVersion = 0;
  e->pixelOffset[0] = e->pixelOffset[1] = e->alphaTest[0] = e->alphaTest[1] = -1;
  logLine("loaded shader '%s' from cache", e->name);
  return true;
}

void setConstants(float (*regs)[4], int total, uint64_t* version, int first, const float* vectors, int count) {
  if (first < 0 || count <= 0 || first >= total) return;
  if (count > total - first) count = total - first;
  memcpy(regs[first], vectors, size_t(count) * 16);
  ++*version;
}

}  // namespace

void ShaderEntry::release() {
  names.clear();
  bool deleteObjects = gl_usable();
  if (vs && deleteObjects) glDeleteShader(vs);
  vs = 0;
  if (ps && deleteObjects) glDeleteShader(ps);
  ps = 0;
  if (program && deleteObjects) glDeleteProgram(program);
  program = 0;
  ASSERT(empty());
}

void shader_cache_name(char* dst, int dstSize, const char* name, const char* defines) {
  char suffix[SHADER_DEFINES_SIZE * 2] = {};
  int o = 0;
  for (const char* d = defines; d && *d; d += strlen(d) + 1) {
    if (o < int(sizeof suffix) - 1) suffix[o++] = '@';
    for (const char* c = d; *c && o < int(sizeof suffix) - 1; c++) suffix[o++] = isAlnum(*c) ? *c : '_';
  }
  suffix[o] = 0;
  formatText(dst, dstSize, "cache/%s%s.cache", name, suffix);
}

ShaderHandle load_shader(const char* name, const char* defines) {
  ShaderEntry* e = nullptr;
  for (ShaderEntry& s : g_shaders)
    if (s.vs == 0) {
      e = &s;
      break;
    }
  if (!e) fatal("reached maximum shader count!");
  copyText(e->name, SHADER_NAME_SIZE, name);
  int l = defineListBytes(defines);
  constexpr int BS = SHADER_DEFINES_SIZE;
  ASSERT(l<BS);
  if (defines)
    memcpy(e->defines, defines, size_t(l));
  else
    e->defines[0] = 0;
  if (!g_dev.open || !loadFromCache(e)) {
    release_shader(e);
    fatal("can't create shader from cache for '%s'", name);
  }
  return e;
}

void release_shader(ShaderHandle shader) {
  if (!shader) return;
  if (g_current == shader) set_shader(nullptr);
  shader->release();
}

void set_shader(ShaderHandle shader) {
  g_current = shader && shader->program ? shader : nullptr;
  if (g_dev.open && gl_usable()) glUseProgram(g_current ? g_current->program : 0);
}

void set_vs_constants(int firstRegister, const float* vectors, int count) {
  setConstants(g_vc, VS_CONSTANT_REGISTERS, &g_vcVersion, firstRegister, vectors, count);
}

void set_ps_constants(int firstRegister, const float* vectors, int count) {
  setConstants(g_pc, PS_CONSTANT_REGISTERS, &g_pcVersion, firstRegister, vectors, count);
}

int shader_count() {
  int n = 0;
  for (const ShaderEntry& s : g_shaders) n += s.vs != 0;
  return n;
}

bool shader_state_apply(bool fullscreenQuad) {
  ShaderEntry* e = g_current;
  if (!e) return false;
  glUseProgram(e->program);
  if (e->vcVersion != g_vcVersion) {
    if (e->vcLocation >= 0) glUniform4fv(e->vcLocation, e->vcCount, g_vc[0]);
    e->vcVersion = g_vcVersion;
  }
  if (e->pcVersion != g_pcVersion) {
    if (e->pcLocation >= 0) glUniform4fv(e->pcLocation, e->pcCount, g_pc[0]);
    e->pcVersion = g_pcVersion;
  }
  float ox = g_dev.rtWidth > 0 ? 1.0f / float(g_dev.rtWidth) : 0.0f;
  // Half a pixel down in memory rows. Elsewhere 1/256 pixel less: the
  // upper-left origin turns GL's tie rule for horizontal edges around, so an
  // edge exactly on a sample row would count for the row below it rather
  // than above as Direct3D has it; the nudge is one step of the rasteriser's
  // sub-pixel grid. The full-screen quad has no edges on screen and keeps
  // the exact shift, so its copies sample texel centres exactly.
  float oy = 0.0f;
  if (g_dev.rtHeight > 0) oy = (fullscreenQuad ? -1.0f : -1.0f + 1.0f / 128.0f) / float(g_dev.rtHeight);
  if (e->pixelOffsetLocation >= 0 && (e->pixelOffset[0] != ox || e->pixelOffset[1] != oy)) {
    glUniform2f(e->pixelOffsetLocation, ox, oy);
    e->pixelOffset[0] = ox;
    e->pixelOffset[1] = oy;
  }
  float at = g_dev.alphaRef > 0 ? 1.0f : 0.0f, ar = float(g_dev.alphaRef);
  if (e->alphaTestLocation >= 0 && (e->alphaTest[0] != at || e->alphaTest[1] != ar)) {
    glUniform2f(e->alphaTestLocation, at, ar);
    e->alphaTest[0] = at;
    e->alphaTest[1] = ar;
  }
  return true;
}

void shaders_release_all() {
  set_shader(nullptr);
  for (ShaderEntry& s : g_shaders) s.release();
}
