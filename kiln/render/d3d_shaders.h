// Shader pairs loaded from the pre-built cache files in cache/ beside the
// program. Constant registers are device state: they keep their values
// across set_shader.
#pragma once
#include "render/d3d_types.h"
#include "cont/dynArray.h"

constexpr int MAX_SHADERS = 64;
constexpr int SHADER_NAME_SIZE = 260;
constexpr int SHADER_DEFINES_SIZE = 512;

struct ShaderName {
  char text[SHADER_NAME_SIZE];
};

struct ShaderEntry {
  unsigned vs;        // GL vertex shader; 0 marks a free entry
  unsigned ps;        // GL fragment shader
  unsigned program;
  char name[SHADER_NAME_SIZE];
  char defines[SHADER_DEFINES_SIZE];  // NUL-terminated names, ended by an empty one
  dynArray<ShaderName> names;         // the cache file's names block
  // Layer-private: uniform locations and what was last uploaded.
  int vcLocation, vcCount, pcLocation, pcCount;
  int pixelOffsetLocation, alphaTestLocation;
  uint64_t vcVersion, pcVersion;
  float pixelOffset[2], alphaTest[2];

  bool empty() const { return vs == 0 && ps == 0 && program == 0; }
  void release();
};

// defines: NUL-terminated names one after another ended by an empty name
// (e.g. "FIRST\0"), or null. Fatal when the shader cannot be loaded.
ShaderHandle load_shader(const char* name, const char* defines);
void release_shader(ShaderHandle shader);
void set_shader(ShaderHandle shader);
void set_vs_constants(int firstRegister, const float* vectors, int count);
void set_ps_constants(int firstRegister, const float* vectors, int count);

// The cache path of a shader, relative to the program directory:
// "cache/NAME@DEFINE....cache".
void shader_cache_name(char* dst, int dstSize, const char* name, const char* defines);
int shader_count();
