// Gradient and cellular noise over the permutation and feature-point tables.
#include "hmNoise.h"

#include "hmMath.h"
#include "hmRandom.h"

uint8_t noise_perm[NOISE_PERM_SIZE];
float noise_points[NOISE_POINT_COUNT * 2];
const float noise_grad2[8][2] = {{0, 1}, {0, -1}, {-1, -1}, {1, -1}, {1, 0}, {-1, 0}, {-1, 1}, {1, 1}};

namespace {
constexpr int NOISE_SHUFFLE_PASSES = 4;
constexpr float NOISE1_SCALE = 0.4f;
constexpr float NOISE2_SCALE = 2.75f;
}  // namespace

void noise_init() {
  for (int i = 0; i < 256; i++) noise_perm[i] = (uint8_t)i;
  for (int pass = 0; pass < NOISE_SHUFFLE_PASSES; pass++) {
    for (int i = 0; i < 256; i++) {
      uint32_t r = rnd_byte();
      uint8_t t = noise_perm[i];
      noise_perm[i] = noise_perm[r];
      noise_perm[r] = t;
    }
  }
  for (int i = 0; i < 256; i++) noise_perm[256 + i] = noise_perm[i];
  for (float& p : noise_points) p = (float)rnd_uniform();
}

namespace {

inline float grad1(int k) {
  int b = noise_perm[k & 255];
  float g = (float)((b & 7) + 1);
  return (b & 8) ? -g : g;
}

inline float pow4(float v) {
  float v2 = v * v;
  return v2 * v2;
}

}  // namespace

float noise1(float x) {
  int i = floor_to_int(x);
  float t = x - (float)i;
  float t1 = t - 1.0f;
  return NOISE1_SCALE * (grad1(i) * t * pow4(1.0f - t * t) + grad1(i + 1) * t1 * pow4(1.0f - t1 * t1));
}

float fractal1(float x, int octaves, float gain) {
  float v = noise1(x);
  float a = gain;
  float xo = 2.0f * x + 0.5f;
  for (int o = 1; o < octaves; o++) {
    v += a * noise1(xo);
    a *= gain;
    xo = 2.0f * xo + 0.5f;
  }
  return v;
}

float noise2(int tile, float x, float y) {
  int m = (tile - 1) & 255;
  int ix = floor_to_int(x), iy = floor_to_int(y);
  float fx = x - (float)ix, fy = y - (float)iy;
  float sum = 0.0f;
  for (int oy = 0; oy <= 1; oy++) {
    int row = noise_perm[(iy + oy) & m];
    float dy = fy - (float)oy;
    for (int ox = 0; ox <= 1; ox++) {
      float dx = fx - (float)ox;
      float w = 1.0f - dx * dx - dy * dy;
      if (w > 0.0f) {
        int h = noise_perm[((ix + ox) & m) + row];
        const float* g = noise_grad2[h & 7];
        sum += pow4(w) * (g[0] * dx + g[1] * dy);
      }
    }
  }
  return NOISE2_SCALE * sum;
}

float fractal2(int tile, int octaves, float x, float y, float gain) {
  float v = noise2(tile, x, y);
  float a = gain;
  for (int o = 1; o < octaves; o++) {
    tile *= 2;
    x = 2.0f * x + 0.5f;
    y = 2.0f * y + 0.5f;
    v += a * noise2(tile, x, y);
    a *= gain;
  }
  return v;
}

void cell_neighbours(int log2_tile, float x, float y, CellPoint out[9]) {
  int mask = (1 << log2_tile) - 1;
  int ix = floor_to_int(x), iy = floor_to_int(y);
  float fx = x - (float)ix, fy = y - (float)iy;
  int n = 0;
  for (int r = -1; r <= 1; r++) {
    int cy = (iy + r) & mask;
    int row = noise_perm[cy];
    for (int c = -1; c <= 1; c++) {
      int cx = (ix + c) & mask;
      int k = noise_perm[cx + row];
      out[n].dx = noise_points[2 * k] + (float)c - fx;
      out[n].dy = noise_points[2 * k + 1] + (float)r - fy;
      out[n].id = ((uint32_t)cy << 16) | (uint32_t)cx;
      n++;
    }
  }
}

void cell_nearest(int log2_tile, float x, float y, CellNearest& out) {
  CellPoint pts[9];
  cell_neighbours(log2_tile, x, y, pts);
  for (int k = 0; k < 4; k++) {
    out.dist2[k] = NOISE_FAR;
    out.point[k] = {0.0f, 0.0f, 0};
  }
  for (const CellPoint& p : pts) {
    float d = p.dx * p.dx + p.dy * p.dy;
    if (!(d < out.dist2[3])) continue;
    int k = 3;
    while (k > 0 && d < out.dist2[k - 1]) {  // strictly nearer only: ties keep visiting order
      out.dist2[k] = out.dist2[k - 1];
      out.point[k] = out.point[k - 1];
      k--;
    }
    out.dist2[k] = d;
    out.point[k] = p;
  }
}

uint8_t cell_hash(uint32_t id) { return noise_perm[noise_perm[(id >> 16) & 255] + (id & 255)]; }
