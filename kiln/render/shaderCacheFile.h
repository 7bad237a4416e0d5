// The shader cache file's layout and checks, apart from the device so that a
// file is judged (and fuzzed) before any of it reaches the GL driver:
//   u32 magic, u32 names bytes, u32 vertex bytes, u32 pixel bytes (little-endian)
//   names block: NUL-terminated texts (the source name, then its defines)
//   vertex stage text, then pixel stage text (see d3d_shader_abi.h)
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SHADER_CACHE_HEADER_BYTES = 16;

// Views into the caller's buffer.
struct ShaderCacheContents {
  const char* names;  // nameCount texts one after another, NUL-separated
  int namesBytes;
  int nameCount;
  const char* vertex;
  int vertexBytes;
  const char* pixel;
  int pixelBytes;
};

enum class ShaderCacheResult {
  OK,
  NOT_CACHE,   // wrong magic or shorter than a header
  TRUNCATED,   // a section runs past the end of the file
  BAD_NAMES,   // a name longer than the shader table holds
  WRONG_STAGE  // a section is not the text the tool writes for its stage
};

// nameLimit: bytes a name may take, its NUL included.
ShaderCacheResult parse_shader_cache(const unsigned char* data, size_t size, int nameLimit, ShaderCacheContents* out);
const char* shader_cache_result_text(ShaderCacheResult r);

// True when text is a stage text as the cache tool writes it: the version
// line, only #define lines, the stage's own prelude, and its epilogue at the
// end, with no NUL byte. A section of the other stage fails this.
bool shader_stage_text_valid(const char* text, size_t bytes, bool vertex);
