// Build-time tool: makes the tiling textures detail.dds (rock and soil
// detail, grey around the middle) and foam.dds (foam cells for the water),
// procedurally, as plain 32-bit texels with full mip chains.
//
// Usage: texgen OUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int SIZE = 512;  // both textures; a power of two, so every octave tiles

struct Image {
  int w, h;
  std::vector<uint8_t> rgba;  // 4 bytes a pixel, rows top-down
  uint8_t* at(int x, int y) { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x85EBCA6Bu;
  h ^= h >> 16;
  return h;
}

float hash01(uint32_t x, uint32_t y, uint32_t seed) { return float(hash(x, y, seed) & 0xFFFFFF) / float(0xFFFFFF); }

// Value noise with a lattice of `cells` per side, wrapping at the edges.
float valueNoise(float u, float v, int cells, uint32_t seed) {
  float x = u * float(cells), y = v * float(cells);
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - float(x0), fy = y - float(y0);
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  auto lattice = [&](int ix, int iy) {
    return hash01(uint32_t((ix % cells + cells) % cells), uint32_t((iy % cells + cells) % cells), seed);
  };
  float a = lattice(x0, y0), b = lattice(x0 + 1, y0), c = lattice(x0, y0 + 1), d = lattice(x0 + 1, y0 + 1);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

Image makeDetail() {
  Image img{SIZE, SIZE, std::vector<uint8_t>(size_t(SIZE) * SIZE * 4)};
  for (int y = 0; y < SIZE; y++)
    for (int x = 0; x < SIZE; x++) {
      float u = float(x) / SIZE, v = float(y) / SIZE;
      float n = 0, amp = 0.5f;
      for (int octave = 0, cells = 8; octave < 6; octave++, cells *= 2, amp *= 0.55f)
        n += (valueNoise(u, v, cells, 11 + octave) - 0.5f) * amp;
      float grain = (hash01(x, y, 99) - 0.5f) * 0.08f;
      float g = std::clamp(128.0f + (n + grain) * 150.0f, 0.0f, 255.0f);
      uint8_t* p = img.at(x, y);
      p[0] = p[1] = p[2] = uint8_t(g + 0.5f);
      p[3] = 255;
    }
  return img;
}

// Foam: bright bands along the borders of wrapping cells, broken up by noise.
Image makeFoam() {
  constexpr int CELLS = 8;
  float px[CELLS][CELLS], py[CELLS][CELLS];
  for (int j = 0; j < CELLS; j++)
    for (int i = 0; i < CELLS; i++) {
      px[j][i] = (float(i) + hash01(i, j, 5)) / CELLS;
      py[j][i] = (float(j) + hash01(i, j, 6)) / CELLS;
    }
  Image img{SIZE, SIZE, std::vector<uint8_t>(size_t(SIZE) * SIZE * 4)};
  for (int y = 0; y < SIZE; y++)
    for (int x = 0; x < SIZE; x++) {
      float u = (float(x) + 0.5f) / SIZE, v = (float(y) + 0.5f) / SIZE;
      int ci = int(u * CELLS), cj = int(v * CELLS);
      float d1 = 9, d2 = 9;
      for (int dj = -1; dj <= 1; dj++)
        for (int di = -1; di <= 1; di++) {
          int i = ci + di, j = cj + dj;
          float ox = float(i < 0 ? -1 : i >= CELLS ? 1 : 0), oy = float(j < 0 ? -1 : j >= CELLS ? 1 : 0);
          int wi = (i + CELLS) % CELLS, wj = (j + CELLS) % CELLS;
          float dx = px[wj][wi] + ox - u, dy = py[wj][wi] + oy - v;
          float d = std::sqrt(dx * dx + dy * dy);
          if (d < d1) d2 = d1, d1 = d;
          else if (d < d2) d2 = d;
        }
      float edge = std::clamp(1.0f - (d2 - d1) * CELLS * 2.5f, 0.0f, 1.0f);
      float breakup = valueNoise(u, v, 32, 21) * 0.6f + valueNoise(u, v, 64, 22) * 0.4f;
      float foam = std::clamp(edge * edge * (0.4f + 0.9f * breakup), 0.0f, 1.0f);
      uint8_t f = uint8_t(foam * 255.0f + 0.5f);
      uint8_t* p = img.at(x, y);
      p[0] = p[1] = p[2] = uint8_t(160 + f * 95 / 255);
      p[3] = f;
    }
  return img;
}

Image halve(Image& src) {
  int w = std::max(1, src.w / 2), h = std::max(1, src.h / 2);
  Image dst{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 4; c++) {
        int sx = std::min(2 * x, src.w - 1), sy = std::min(2 * y, src.h - 1);
        int sx1 = std::min(sx + 1, src.w - 1), sy1 = std::min(sy + 1, src.h - 1);
        int sum = src.at(sx, sy)[c] + src.at(sx1, sy)[c] + src.at(sx, sy1)[c] + src.at(sx1, sy1)[c];
        dst.at(x, y)[c] = uint8_t((sum + 2) / 4);
      }
  return dst;
}

void putU32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; i++) s->push_back(char((v >> (8 * i)) & 255));
}

// The texel bytes of a level as stored: BGRA, as an A8R8G8B8 surface keeps
// them in memory.
std::string texelBytes(const Image& img) {
  std::string out;
  out.reserve(img.rgba.size());
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    out.push_back(char(img.rgba[i + 2]));
    out.push_back(char(img.rgba[i + 1]));
    out.push_back(char(img.rgba[i + 0]));
    out.push_back(char(img.rgba[i + 3]));
  }
  return out;
}

// Plain 32-bit texels with the full mip chain. Not block-compressed: the
// software renderer decodes a compressed texel on every fetch, which made
// the detail and foam lookups most of the land's and the water's shading
// time; plain texels cost 4 times the memory (1.4 MB a texture) and fetch
// several times faster.
bool writeDds(const std::string& path, Image img) {
  std::vector<std::string> levels;
  levels.push_back(texelBytes(img));
  while (img.w > 1 || img.h > 1) {
    img = halve(img);
    levels.push_back(texelBytes(img));
  }
  std::string file = "DDS ";
  putU32(&file, 124);
  putU32(&file, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | 0x20000);  // caps, height, width, pitch, pixel format, mips
  putU32(&file, SIZE);
  putU32(&file, SIZE);
  putU32(&file, SIZE * 4);
  putU32(&file, 0);
  putU32(&file, uint32_t(levels.size()));
  for (int i = 0; i < 11; i++) putU32(&file, 0);
  putU32(&file, 32);
  putU32(&file, 0x40 | 0x1);  // RGB with alpha
  putU32(&file, 0);
  putU32(&file, 32);
  putU32(&file, 0x00FF0000);
  putU32(&file, 0x0000FF00);
  putU32(&file, 0x000000FF);
  putU32(&file, 0xFF000000);
  putU32(&file, 0x1000 | 0x400000 | 0x8);  // texture, mip map, complex
  for (int i = 0; i < 4; i++) putU32(&file, 0);
  for (const std::string& l : levels) file += l;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: texgen OUT_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  if (!writeDds(dir + "/detail.dds", makeDetail()) || !writeDds(dir + "/foam.dds", makeFoam())) {
    fprintf(stderr, "texgen: can't write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
