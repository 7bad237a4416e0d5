// Shader cache file checks. The driver is handed only texts that have the
// frame the cache tool puts around each stage; anything else (a damaged file,
// sections swapped) is refused here instead of inside the driver's compiler
// or linker, where it has crashed.
#include "render/shaderCacheFile.h"

#include <cstring>

#include "render/d3d_shader_abi.h"

namespace {

uint32_t readU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool startsWith(const char* text, size_t bytes, const char* prefix) {
  const size_t n = strlen(prefix);
  return bytes >= n && memcmp(text, prefix, n) == 0;
}

// Stage texts are far below this; a larger section is not ours.
constexpr uint32_t MAX_STAGE_BYTES = 16u << 20;

}  // namespace

bool shader_stage_text_valid(const char* text, size_t bytes, bool vertex) {
  if (memchr(text, 0, bytes)) return false;
  if (!startsWith(text, bytes, SHADER_VERSION_LINE)) return false;
  size_t pos = strlen(SHADER_VERSION_LINE);
  // The variant's defines, one line each.
  static constexpr char DEFINE[] = "#define ";
  const char* prelude = vertex ? SHADER_VS_PRELUDE : SHADER_PS_PRELUDE;
  while (!startsWith(text + pos, bytes - pos, prelude)) {
    if (!startsWith(text + pos, bytes - pos, DEFINE)) return false;
    const void* eol = memchr(text + pos, '\n', bytes - pos);
    if (!eol) return false;
    pos = size_t(static_cast<const char*>(eol) - text) + 1;
  }
  pos += strlen(prelude);
  const char* epilogue = vertex ? SHADER_VS_EPILOGUE : SHADER_PS_EPILOGUE;
  const size_t tail = strlen(epilogue);
  return bytes - pos >= tail && memcmp(text + bytes - tail, epilogue, tail) == 0;
}

ShaderCacheResult parse_shader_cache(const unsigned char* data, size_t size, int nameLimit, ShaderCacheContents* out) {
  if (size < size_t(SHADER_CACHE_HEADER_BYTES) || readU32(data) != SHADER_CACHE_MAGIC)
    return ShaderCacheResult::NOT_CACHE;
  const uint64_t n = readU32(data + 4), v = readU32(data + 8), p = readU32(data + 12);
  // Lengths that run past the end of the file are a corrupt file, not a
  // reason to read or allocate beyond it.
  if (SHADER_CACHE_HEADER_BYTES + n + v + p > size) return ShaderCacheResult::TRUNCATED;
  if (v > MAX_STAGE_BYTES || p > MAX_STAGE_BYTES) return ShaderCacheResult::WRONG_STAGE;
  const char* names = reinterpret_cast<const char*>(data + SHADER_CACHE_HEADER_BYTES);
  // The names block: texts each shorter than the limit, ended by an empty
  // one or by the block's end (which also ends an unterminated last text).
  int count = 0;
  for (uint64_t pos = 0; pos < n;) {
    const void* nul = memchr(names + pos, 0, size_t(n - pos));
    const uint64_t len = nul ? uint64_t(static_cast<const char*>(nul) - (names + pos)) : n - pos;
    if (len == 0) break;
    if (len >= uint64_t(nameLimit)) return ShaderCacheResult::BAD_NAMES;
    count++;
    pos += len + 1;
  }
  out->names = names;
  out->namesBytes = int(n);
  out->nameCount = count;
  out->vertex = names + n;
  out->vertexBytes = int(v);
  out->pixel = names + n + v;
  out->pixelBytes = int(p);
  if (!shader_stage_text_valid(out->vertex, v, true) || !shader_stage_text_valid(out->pixel, p, false))
    return ShaderCacheResult::WRONG_STAGE;
  return ShaderCacheResult::OK;
}

const char* shader_cache_result_text(ShaderCacheResult r) {
  switch (r) {
    case ShaderCacheResult::OK: return "valid";
    case ShaderCacheResult::NOT_CACHE: return "not a shader cache file";
    case ShaderCacheResult::TRUNCATED: return "truncated";
    case ShaderCacheResult::BAD_NAMES: return "its names block is damaged";
    case ShaderCacheResult::WRONG_STAGE: return "a section does not hold the text of its stage";
  }
  return "?";
}
