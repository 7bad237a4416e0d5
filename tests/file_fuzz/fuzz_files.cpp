// Fuzz entry points for the file readers. Each reader is given the bytes as
// they would come from a file; whatever it accepts is then walked in full so
// that a view past the end of the buffer shows up under the address
// sanitizer. Built once per reader for libFuzzer (FUZZ_TGA, FUZZ_DDS,
// FUZZ_SHADER_CACHE, FUZZ_SETTINGS) and all together for the replay test.
#include "fuzz_files.h"

#include <climits>
#include <cstring>
#include <vector>

#include "misc/streams.h"
#include "misc/tga.h"
#include "platform/settingsStore.h"
#include "render/ddsFile.h"
#include "render/shaderCacheFile.h"

namespace {

// A read-only stream over the fuzz input, with the file stream's rules:
// short reads and seeks outside the data throw.
class MemoryInputStream : public InputStream {
 public:
  MemoryInputStream(const uint8_t *data, size_t size) : data(data), size(size > INT_MAX ? INT_MAX : int(size)) {}
  int readSome(void *buffer, int n) override {
    if (n <= 0) return 0;
    const int got = n < size - pos ? n : size - pos;
    memcpy(buffer, data + pos, size_t(got));
    pos += got;
    return got;
  }
  void read(void *buffer, int n) override {
    if (n < 0 || readSome(buffer, n) != n) throw StreamIOException("error reading file", pos);
  }
  int tell() override { return pos; }
  void seekSet(int offset) override { seekTo(int64_t(offset)); }
  void seekCur(int offset) override { seekTo(int64_t(pos) + offset); }
  void seekEnd(int offset) override { seekTo(int64_t(size) + offset); }

 private:
  void seekTo(int64_t at) {
    if (at < 0 || at > size) throw StreamIOException("error seeking in file", pos);
    pos = int(at);
  }
  const uint8_t *data;
  int size;
  int pos = 0;
};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Reads every byte of a view so that one outside the input faults.
unsigned touch(const void *p, size_t n) {
  unsigned sum = 0;
  const unsigned char *b = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; i++) sum += b[i];
  return sum;
}

bool inside(const void *p, size_t n, const uint8_t *data, size_t size) {
  const uint8_t *b = static_cast<const uint8_t *>(p);
  return b >= data && b <= data + size && n <= size_t(data + size - b);
}

}  // namespace

int runTgaFuzzInput(const uint8_t *data, size_t size) {
  MemoryInputStream in(data, size);
  int w = 0, h = 0;
  dynArray<uint32_t> pixels;
  try {
    readTga(in, w, h, pixels);
  } catch (const StreamIOException &e) {
    check(strlen(e.what()) < STREAM_MESSAGE_SIZE);
    return 0;
  }
  check(w > 0 && h > 0 && int64_t(pixels.count()) == int64_t(w) * h);
  check(size >= size_t(TGA_HEADER_SIZE) + size_t(w) * size_t(h) * 4);
  check(memcmp(pixels.data, data + TGA_HEADER_SIZE, size_t(w) * size_t(h) * 4) == 0);
  return 0;
}

int runDdsFuzzInput(const uint8_t *data, size_t size) {
  DdsInfo info;
  if (parse_dds(data, size, &info) != DdsResult::OK) return 0;
  check(info.width >= 1 && info.height >= 1 && info.width <= 65536 && info.height <= 65536);
  check(info.mips >= 1 && info.mips <= 17);
  // The loader's upload walk: every level it hands to the driver lies in the file.
  const uint8_t *pos = data + DDS_DATA_OFFSET;
  int w = info.width, h = info.height;
  for (int level = 0; level < info.mips && info.level0Bytes; level++) {
    const uint64_t bytes = dds_level_bytes(info, level, w, h);
    check(inside(pos, size_t(bytes), data, size));
    if (bytes) check(touch(pos, 1) + touch(pos + bytes - 1, 1) < 512);
    pos += bytes;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return 0;
}

int runShaderCacheFuzzInput(const uint8_t *data, size_t size) {
  constexpr int NAME_LIMIT = 260;  // the shader table's name size
  ShaderCacheContents c;
  if (parse_shader_cache(data, size, NAME_LIMIT, &c) != ShaderCacheResult::OK) return 0;
  check(inside(c.names, size_t(c.namesBytes), data, size));
  check(inside(c.vertex, size_t(c.vertexBytes), data, size));
  check(inside(c.pixel, size_t(c.pixelBytes), data, size));
  check(memchr(c.vertex, 0, size_t(c.vertexBytes)) == nullptr && memchr(c.pixel, 0, size_t(c.pixelBytes)) == nullptr);
  // The loader's walk over the names block.
  for (int i = 0, pos = 0; i < c.nameCount; i++) {
    int l = 0;
    while (pos + l < c.namesBytes && c.names[pos + l]) l++;
    check(l > 0 && l < NAME_LIMIT);
    pos += l + 1;
  }
  touch(c.vertex, size_t(c.vertexBytes));
  touch(c.pixel, size_t(c.pixelBytes));
  return 0;
}

int runSettingsFuzzInput(const uint8_t *data, size_t size) {
  const int values = platform_settings_parse(reinterpret_cast<const char *>(data), size);
  // Every value takes a line of at least "n=sz:" (5 bytes).
  check(values >= -1 && (values < 0 || size_t(values) * 5 <= size + 1));
  return 0;
}

#if defined(FUZZ_TGA)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return runTgaFuzzInput(data, size); }
#elif defined(FUZZ_DDS)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return runDdsFuzzInput(data, size); }
#elif defined(FUZZ_SHADER_CACHE)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return runShaderCacheFuzzInput(data, size); }
#elif defined(FUZZ_SETTINGS)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return runSettingsFuzzInput(data, size); }
#endif
