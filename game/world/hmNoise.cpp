// Gradient and cellular noise over the permutation and feature-point tables.
#include "hmNoise.h"

#include <emmintrin.h>

#include "hmMath.h"
#include "hmRandom.h"

// Builds and reads the noise tables, which noise_init must fill first from the random stream in a
// fixed order. The gradient noises hash lattice corners through noise_perm and sum (1 - d²)^4
// kernels; their fractal sums double frequency per octave. The cellular functions hash each cell
// to a feature point in noise_points.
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
  // The copy lets noise_perm[a] + b, with a and b up to 255, be read without a second mask.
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
  // At an integer t is 0 and t1 is -1, so both terms vanish: noise1 is zero at every integer.
  return NOISE1_SCALE * (grad1(i) * t * pow4(1.0f - t * t) + grad1(i + 1) * t1 * pow4(1.0f - t1 * t1));
}

float fractal1(float x, int octaves, float gain) {
  float v = noise1(x);
  float a = gain;
  // An integer x, where noise1 is zero, becomes a half-integer in the next octave. With octaves of
  // 1 or less only noise1 is returned.
  float xo = 2.0f * x + 0.5f;
  for (int o = 1; o < octaves; o++) {
    v += a * noise1(xo);
    a *= gain;
    xo = 2.0f * xo + 0.5f;
  }
  return v;
}

float noise2(int tile, float x, float y) {
  // With tile a power of two up to 256, masking makes the hashes, and so the noise, repeat every
  // tile units. At a lattice point its own corner gives zero and the others lie at distance 1 or
  // more, so the noise is zero there.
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
    // Doubling tile with the coordinates keeps the whole sum's period at the starting tile, as
    // long as the doubled tile stays within 256.
    tile *= 2;
    x = 2.0f * x + 0.5f;
    y = 2.0f * y + 0.5f;
    v += a * noise2(tile, x, y);
    a *= gain;
  }
  return v;
}

namespace {

// True floor of four floats (in int range), as ints.
inline __m128i floor4(__m128 v) {
  __m128i i = _mm_cvttps_epi32(v);
  __m128 below = _mm_cmplt_ps(v, _mm_cvtepi32_ps(i));
  return _mm_add_epi32(i, _mm_castps_si128(below));  // -1 where truncation went up
}

// noise2 at four points, with the same operations per lane as noise2.
__m128 noise2_x4(int tile, __m128 x, __m128 y) {
  const int m = (tile - 1) & 255;
  __m128i ixv = floor4(x), iyv = floor4(y);
  __m128 fx = _mm_sub_ps(x, _mm_cvtepi32_ps(ixv)), fy = _mm_sub_ps(y, _mm_cvtepi32_ps(iyv));
  alignas(16) int ix[4], iy[4];
  _mm_store_si128((__m128i*)ix, ixv);
  _mm_store_si128((__m128i*)iy, iyv);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  __m128 sum = zero;
  for (int oy = 0; oy <= 1; oy++) {
    __m128 dy = _mm_sub_ps(fy, _mm_set1_ps((float)oy));
    int row[4];
    // SSE2 has no gather, so table reads go lane by lane while the arithmetic stays vectorised.
    for (int l = 0; l < 4; l++) row[l] = noise_perm[(iy[l] + oy) & m];
    for (int ox = 0; ox <= 1; ox++) {
      __m128 dx = _mm_sub_ps(fx, _mm_set1_ps((float)ox));
      __m128 w = _mm_sub_ps(_mm_sub_ps(one, _mm_mul_ps(dx, dx)), _mm_mul_ps(dy, dy));
      alignas(16) float g0[4], g1[4];
      for (int l = 0; l < 4; l++) {
        const float* g = noise_grad2[noise_perm[((ix[l] + ox) & m) + row[l]] & 7];
        g0[l] = g[0];
        g1[l] = g[1];
      }
      __m128 w2 = _mm_mul_ps(w, w);
      __m128 term = _mm_mul_ps(_mm_mul_ps(w2, w2), _mm_add_ps(_mm_mul_ps(_mm_load_ps(g0), dx), _mm_mul_ps(_mm_load_ps(g1), dy)));
      // Corners outside the kernel add nothing (adding +0 to the sum changes no bit).
      sum = _mm_add_ps(sum, _mm_and_ps(_mm_cmpgt_ps(w, zero), term));
    }
  }
  return _mm_mul_ps(_mm_set1_ps(NOISE2_SCALE), sum);
}

}  // namespace

void fractal2_x4(int tile, int octaves, const float x[4], const float y[4], float gain, float out[4]) {
  __m128 xv = _mm_loadu_ps(x), yv = _mm_loadu_ps(y);
  __m128 v = noise2_x4(tile, xv, yv);
  float a = gain;
  const __m128 two = _mm_set1_ps(2.0f), half = _mm_set1_ps(0.5f);
  for (int o = 1; o < octaves; o++) {
    tile *= 2;
    xv = _mm_add_ps(_mm_mul_ps(two, xv), half);
    yv = _mm_add_ps(_mm_mul_ps(two, yv), half);
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(a), noise2_x4(tile, xv, yv)));
    a *= gain;
  }
  _mm_storeu_ps(out, v);
}

// With log2_tile up to 8, cells wrap by mask and the pattern repeats every 2^log2_tile units.
// Example: x 3.25, mask 3: fx 0.25; column c 1 wraps to cell 0, and a point at 0.5 there gives dx
// 1.25. The centre cell lands in out[4].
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
    // Only a candidate strictly nearer than the current fourth enters, which also turns away NaN.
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

// Same formula as the index k in cell_neighbours, so this byte also chose that point's position.
uint8_t cell_hash(uint32_t id) { return noise_perm[noise_perm[(id >> 16) & 255] + (id & 255)]; }
