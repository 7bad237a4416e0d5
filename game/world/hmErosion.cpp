// Droplet erosion over hm_height and the surface colours.
#include "hmErosion.h"

#include <chrono>
#include <cmath>

#include "hmColorSimd.h"
#include "hmExp.h"
#include "hmGen.h"
#include "hmMap.h"
#include "hmRandom.h"
#include "misc/log.h"

namespace {

constexpr uint32_t PROGRESS_INTERVAL = 16384;
constexpr float MIN_DIRECTION_LENGTH = 1.1920929e-7f;
constexpr float CLIMB_MARGIN = 0.001f;
constexpr float MAX_ERODE_OF_DROP = 0.99f;
constexpr float KERNEL_NORM = 0.15915494f;  // 1 / (2 pi): the kernel 1 - r^2/4 integrates to 2 pi

struct Droplet {
  float px, pz;  // position in cells (not wrapped)
  int cx, cz;    // its cell
  float fx, fz;  // fractions inside the cell
  float h;       // height under it
  float h00, h10, h01, h11;
  float dx, dz;
  float speed, water, sediment;
  __m128 carried;  // colour of the carried material, lanes (B, G, R, A)
};

// Per-run constants of the colour mixing, as SSE lanes (B, G, R, A).
struct ColorMix {
  __m128 keep;      // 1 - A of the parameter colour, in every lane
  __m128 tint;      // parameter colour times its A
  float color_rate;
};

inline float H(int x, int z) { return hm_height[hm_index(x, z)]; }

// Floor of a droplet coordinate. Droplets start in 0..255 and move one cell
// per step for at most EROSION_MAX_STEPS steps, so the value is always far
// inside int range and the range checks of floor_to_int can be skipped.
inline int droplet_floor(float v) {
  int i = (int)v;
  return i - (int)(v < (float)i);
}

// Tints one cell towards the carried colour by k after a deposit; deposits
// keep overlays of class 1 and clear the others.
inline void deposit_color(SurfaceCell& c, float k, __m128 carried) {
  if (overlay_class(c.classes) != OVERLAY_CLASS_KEEP) {
    c.overlay = 0;
    c.classes &= ~OVERLAY_CLASS_MASK;
  }
  if (k == 0.0f) return;  // the colour round trip is exact, so nothing would change
  __m128 o = color_to_bgra(c.color);
  c.color = bgra_to_color(_mm_add_ps(o, _mm_mul_ps(_mm_set1_ps(k), _mm_sub_ps(carried, o))));
}

// Adds two shares to the cells x0 and x0 + 1 of a row.
inline void add_pair(int row, int x0, __m128 two_shares) {
  if (x0 != HMAP_MASK) {
    __m128* h = (__m128*)(hm_height + row + x0);
    _mm_storel_pi((__m64*)h, _mm_add_ps(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*)h), two_shares));
  } else {
    hm_height[row + HMAP_MASK] += _mm_cvtss_f32(two_shares);
    hm_height[row] += _mm_cvtss_f32(_mm_shuffle_ps(two_shares, two_shares, _MM_SHUFFLE(1, 1, 1, 1)));
  }
}

// Spreads amount a bilinearly over the droplet's cell and its right and lower
// neighbours; each cell takes the colour by k = 1 - exp(-share * colour rate).
inline void deposit(const Droplet& d, float a, float color_rate) {
  const __m128 wx = _mm_setr_ps(1.0f - d.fx, d.fx, 1.0f - d.fx, d.fx);
  const __m128 wz = _mm_setr_ps(1.0f - d.fz, 1.0f - d.fz, d.fz, d.fz);
  const __m128 share = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(a), wx), wz);
  const __m128 k = _mm_sub_ps(_mm_set1_ps(1.0f),
                              exp_det4(_mm_mul_ps(_mm_xor_ps(share, _mm_set1_ps(-0.0f)), _mm_set1_ps(color_rate))));
  alignas(16) float kv[4];
  _mm_store_ps(kv, k);
  int x0 = d.cx & HMAP_MASK, x1 = (d.cx + 1) & HMAP_MASK;
  int r0 = (d.cz & HMAP_MASK) << HMAP_SHIFT, r1 = ((d.cz + 1) & HMAP_MASK) << HMAP_SHIFT;
  add_pair(r0, x0, share);
  add_pair(r1, x0, _mm_movehl_ps(share, share));
  deposit_color(hm_surface[r0 | x0], kv[0], d.carried);
  deposit_color(hm_surface[r0 | x1], kv[1], d.carried);
  deposit_color(hm_surface[r1 | x0], kv[2], d.carried);
  deposit_color(hm_surface[r1 | x1], kv[3], d.carried);
}

// One cell of an erosion row (lane K of the row): clears its overlay and
// mixes its tinted colour into the carried colour with the lane's q, 1 - q.
template <int K>
inline void erode_lane(int mask, SurfaceCell& c, __m128 q, __m128 rest, const ColorMix& mix, __m128& carried) {
  if (!(mask & (1 << K))) return;
  c.overlay = 0;
  c.classes &= ~OVERLAY_CLASS_MASK;
  __m128 t = _mm_add_ps(_mm_mul_ps(color_to_bgra(c.color), mix.keep), mix.tint);
  carried = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(K, K, K, K)), carried),
                       _mm_mul_ps(_mm_shuffle_ps(rest, rest, _MM_SHUFFLE(K, K, K, K)), t));
}

// Takes about e from the disc of radius 2 around the droplet and mixes the
// tinted colour of what it took into the carried colour. The kernel weights
// of a row of four cells are formed together; the cells are then visited in
// row order, since the carried colour depends on the order.
inline void erode(Droplet& d, float e, const ColorMix& mix) {
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 columns = _mm_setr_ps((float)(d.cx - 1), (float)d.cx, (float)(d.cx + 1), (float)(d.cx + 2));
  const __m128 ox = _mm_sub_ps(columns, _mm_set1_ps(d.px));
  const __m128 ox2 = _mm_mul_ps(ox, ox);
  const __m128 sediment = _mm_set1_ps(d.sediment);
  const __m128 scale = _mm_set1_ps(e);
  __m128 carried = d.carried;
  for (int r = 0; r < 4; r++) {
    int z = d.cz - 1 + r;
    float oz = (float)z - d.pz;
    __m128 w = _mm_sub_ps(one, _mm_mul_ps(_mm_add_ps(ox2, _mm_set1_ps(oz * oz)), _mm_set1_ps(0.25f)));
    __m128 inside = _mm_cmpgt_ps(w, zero);
    int mask = _mm_movemask_ps(inside);
    if (!mask) continue;
    __m128 a = _mm_mul_ps(_mm_mul_ps(w, _mm_set1_ps(KERNEL_NORM)), scale);
    __m128 total = _mm_add_ps(a, sediment);
    __m128 q = _mm_and_ps(_mm_div_ps(sediment, total), _mm_cmpgt_ps(total, zero));
    __m128 rest = _mm_sub_ps(one, q);
    const int row = (z & HMAP_MASK) << HMAP_SHIFT;
    const int x0 = (d.cx - 1) & HMAP_MASK;
    if (x0 <= HMAP_SIZE - 4) {
      // The four cells are side by side in memory: one subtraction for the
      // row (cells outside the disc subtract 0, which changes nothing).
      float* h = hm_height + row + x0;
      _mm_storeu_ps(h, _mm_sub_ps(_mm_loadu_ps(h), _mm_and_ps(a, inside)));
      SurfaceCell* cells = hm_surface + row + x0;
      erode_lane<0>(mask, cells[0], q, rest, mix, carried);
      erode_lane<1>(mask, cells[1], q, rest, mix, carried);
      erode_lane<2>(mask, cells[2], q, rest, mix, carried);
      erode_lane<3>(mask, cells[3], q, rest, mix, carried);
    } else {
      alignas(16) float av[4];
      _mm_store_ps(av, a);
      int i[4];
      for (int k = 0; k < 4; k++) {
        i[k] = row | ((x0 + k) & HMAP_MASK);
        if (mask & (1 << k)) hm_height[i[k]] -= av[k];
      }
      erode_lane<0>(mask, hm_surface[i[0]], q, rest, mix, carried);
      erode_lane<1>(mask, hm_surface[i[1]], q, rest, mix, carried);
      erode_lane<2>(mask, hm_surface[i[2]], q, rest, mix, carried);
      erode_lane<3>(mask, hm_surface[i[3]], q, rest, mix, carried);
    }
  }
  d.carried = carried;
}

}  // namespace

ErosionStats erode_droplets(uint32_t count, const ErosionParams& p) {
  ErosionStats st = {count, 0, 0, 0, 0.0};
  auto start = std::chrono::steady_clock::now();
  const ColorMix mix = {_mm_set1_ps(1.0f - p.color[3]),
                        _mm_mul_ps(rgba_to_bgra(p.color[0], p.color[1], p.color[2], p.color[3]), _mm_set1_ps(p.color[3])),
                        p.color_rate};
  for (uint32_t n = 0; n < count; n++) {
    if (n > 0 && n % PROGRESS_INTERVAL == 0) hm_progress("Calculating erosion", (float)((n + 0.5) / count));
    Droplet d;
    int sx = (int)rnd_byte();
    int sz = (int)rnd_byte();
    d.px = (float)sx;
    d.pz = (float)sz;
    d.cx = sx;
    d.cz = sz;
    d.fx = d.fz = 0.0f;
    d.h00 = H(sx, sz);
    d.h10 = H(sx + 1, sz);
    d.h01 = H(sx, sz + 1);
    d.h11 = H(sx + 1, sz + 1);
    d.h = d.h00;
    d.dx = d.dz = 0.0f;
    d.speed = 0.0f;
    d.water = 1.0f;
    d.sediment = 0.0f;
    d.carried = _mm_setzero_ps();
    uint32_t steps = 0;
    for (;;) {
      float gx = (d.h00 + d.h01) - (d.h10 + d.h11);
      float gz = (d.h00 + d.h10) - (d.h01 + d.h11);
      d.dx = (d.dx - gx) * p.inertia + gx;
      d.dz = (d.dz - gz) * p.inertia + gz;
      float len = std::sqrt(d.dx * d.dx + d.dz * d.dz);
      if (len > MIN_DIRECTION_LENGTH) {
        d.dx /= len;
        d.dz /= len;
      } else {
        float theta = (float)rnd_angle();
        double sin_t, cos_t;
        sincos_det(theta, sin_t, cos_t);
        d.dx = (float)cos_t;
        d.dz = (float)sin_t;
        st.random_directions++;
      }

      float npx = d.px + d.dx, npz = d.pz + d.dz;
      int ncx = droplet_floor(npx), ncz = droplet_floor(npz);
      float nfx = npx - (float)ncx, nfz = npz - (float)ncz;
      float q00 = H(ncx, ncz), q10 = H(ncx + 1, ncz), q01 = H(ncx, ncz + 1), q11 = H(ncx + 1, ncz + 1);
      float h_new = ((1.0f - nfx) * q00 + nfx * q10) * (1.0f - nfz) + ((1.0f - nfx) * q01 + nfx * q11) * nfz;

      if (d.h <= h_new) {
        float need = h_new - d.h + CLIMB_MARGIN;
        if (d.sediment <= need) {
          deposit(d, d.sediment, mix.color_rate);
          break;
        }
        deposit(d, need, mix.color_rate);
        d.sediment -= need;
        d.speed = 0.0f;
        d.h += need;
      }

      float drop = d.h - h_new;
      float capacity = std::max(drop, p.min_slope) * d.speed * d.water * p.capacity;
      float free_cap = capacity - d.sediment;
      float effective;
      if (free_cap > 0.0f) {
        float e = std::min(free_cap * p.erosion, drop * MAX_ERODE_OF_DROP);
        erode(d, e, mix);
        d.sediment += e;
        effective = drop - e;
      } else {
        float dep = -free_cap * p.deposition;
        deposit(d, dep, mix.color_rate);
        d.sediment -= dep;
        effective = drop + dep;
      }
      d.speed = std::sqrt(effective * 2.0f * p.gravity + d.speed * d.speed);
      d.water *= 1.0f - p.evaporation;

      steps++;
      if (steps >= EROSION_MAX_STEPS) {
        logLine("droplet #%d path is too long!", (int)n);
        st.paths_cut++;
        break;
      }
      d.px = npx;
      d.pz = npz;
      d.cx = ncx;
      d.cz = ncz;
      d.fx = nfx;
      d.fz = nfz;
      d.h00 = q00;
      d.h10 = q10;
      d.h01 = q01;
      d.h11 = q11;
      d.h = h_new;
    }
    st.total_steps += steps;
  }
  st.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  unsigned ms = (unsigned)(st.seconds * 1000.0);
  double per_second = st.seconds > 0.0 ? count / st.seconds : 0.0;
  logLine("computed %7d erosion droplets in %6u ms, %.0f droplets/s", (int)count, ms, per_second);
  double avg = count > 0 ? (double)st.total_steps / count : 0.0;
  logLine("  %.2f average path length, %llu long paths cut, %llu random directions picked", avg,
          (unsigned long long)st.paths_cut, (unsigned long long)st.random_directions);
  return st;
}
