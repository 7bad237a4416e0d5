// The row kernels of the water step, written once over GCC vectors and
// compiled twice: in hmWater.cpp for plain x86-64 (four lanes, SSE) and in
// hmWaterAvx2.cpp with AVX2 (eight lanes), the faster picked at run time.
// Every lane does exactly the operations of the cell-by-cell description, in
// the same order, so both builds give the same bits.
//
// The includer defines WATER_ROWS_NS: each build gets its own namespace, and
// nothing here calls a library function, so the AVX2 code can never be what
// the linker picks for the plain build.
#pragma once

#include <immintrin.h>

#include "hmWaterRowsApi.h"

namespace WATER_ROWS_NS {

// Eight lanes with AVX2, four (one SSE register) without: wider vectors
// than the hardware has are split by the compiler, badly for selects.
#ifdef __AVX2__
constexpr int LANES = 8;
#else
constexpr int LANES = 4;
#endif
typedef float vf __attribute__((vector_size(LANES * 4)));
typedef int vi __attribute__((vector_size(LANES * 4)));

inline vf ld(const float* p) {
  vf v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline void st(float* p, vf v) { __builtin_memcpy(p, &v, sizeof v); }
inline vf splat(float x) { return x - vf{}; }  // x in every lane (x - +0 is x, -0 included)
// The SSE min and max, NaN and signed-zero rules included: the second
// operand unless the first is strictly smaller (larger).
inline vf vmin(vf a, vf b) { return a < b ? a : b; }
inline vf vmax(vf a, vf b) { return a > b ? a : b; }
inline vf keep_if(vi m, vf a) { return (vf)((vi)a & m); }      // m ? a : +0
inline vf zero_if(vi m, vf a) { return (vf)((vi)a & ~m); }     // m ? +0 : a
inline vf pick(vi m, vf a, vf b) { return (vf)(((vi)a & m) | ((vi)b & ~m)); }  // m ? a : b

static void flow_row(const FlowRow& r) {
  const vf zero = splat(0.0f), side = splat(r.side), centre = splat(r.centre);
  const vf accel = splat(r.accel), damping = splat(r.damping), persistence = splat(r.persistence);
  const vf blocked = splat(WATER_FOAM_BLOCKED), gain = splat(WATER_FOAM_GAIN), one = splat(1.0f);
  for (int x = 0; x < WATER_ROW; x += LANES) {
    const int p = WATER_PAD + x;
    vf fx = (ld(r.flow_x + p - 1) + ld(r.flow_x + p + 1)) * side + ld(r.flow_x + p) * centre;
    vf fz = (ld(r.flow_z_up + x) + ld(r.flow_z_down + x)) * side + ld(r.flow_z + x) * centre;
    vf foam = ld(r.foam + x);
    vf w = ld(r.depth + p);
    vf h = ld(r.height + p);
    vf s = w + h;

    vf hx = ld(r.height + p + 1), wx = ld(r.depth + p + 1);
    vf out = vmax(vmin(w, s - hx), zero);
    vf back = vmax(vmin(wx, (wx + hx) - h), zero);
    vi forward = fx >= zero;
    vi stop = (forward & (out <= zero)) | (~forward & (back <= zero));
    fx = zero_if(stop, fx);
    foam = pick(stop, foam + blocked, foam);
    vf ax = ((s - hx) - wx) * accel;

    vf hz = ld(r.height_down + x), wz = ld(r.depth_down + p);
    out = vmax(vmin(w, s - hz), zero);
    back = vmax(vmin(wz, (wz + hz) - h), zero);
    forward = fz >= zero;
    stop = (forward & (out <= zero)) | (~forward & (back <= zero));
    fz = zero_if(stop, fz);
    foam = pick(stop, foam + blocked, foam);
    vf az = ((s - hz) - wz) * accel;

    fz = fz * damping + az;
    fx = fx * damping + ax;
    foam = vmin((az * az + ax * ax) * gain + persistence * foam, one);
    st(r.out_flow_x + x, fx);
    st(r.out_flow_z + x, fz);
    st(r.out_foam + x, foam);
    st(r.out_depth + x, w);
  }
}

static void transfer_row(const TransferRow& r) {
  const vf zero = splat(0.0f), transport = splat(r.transport), minimum = splat(WATER_MIN_TRANSPORT);
  for (int x = 0; x < WATER_ROW; x += LANES) {
    const int p = WATER_PAD + x;
    vf d = ld(r.depth + x);
    vf s = ld(r.height + p) + d;
    vf left = -ld(r.flow_x + p - 1);
    vf up = -ld(r.flow_z_up + x);
    vf right = ld(r.flow_x + p);
    vf down = ld(r.flow_z + x);
    left = zero_if((left < zero) | (s < ld(r.height + p - 1)), left);
    up = zero_if((up < zero) | (s < ld(r.height_up + x)), up);
    right = zero_if((right < zero) | (s < ld(r.height + p + 1)), right);
    down = zero_if((down < zero) | (s < ld(r.height_down + x)), down);
    vf total = ((left + up) + right) + down;
    vf amount = total * transport;
    vi moves = (d > zero) & (amount > minimum);
    amount = vmin(amount, d);
    vf ratio = amount / total;
    st(r.own + x, keep_if(moves, amount));
    st(r.to_left + x, keep_if(moves, ratio * left));
    st(r.to_up + x, keep_if(moves, ratio * up));
    st(r.to_right + x, keep_if(moves, ratio * right));
    st(r.to_down + x, keep_if(moves, ratio * down));
  }
}

static void settle_inner_row(const SettleRow& r) {
  for (int x = 0; x < WATER_ROW; x += LANES) {
    vf d = ld(r.depth + x);
    d = d + ld(r.from_above + x);
    d = d + ld(r.to_right + x - 1);
    d = d - ld(r.own + x);
    d = d + ld(r.to_left + x + 1);
    d = d + ld(r.from_below + x);
    st(r.out + x, d);
  }
}

// hm_water keeps the four values of a cell together; the kernels want each
// value of a row in its own array. These two convert between the layouts
// four (SSE) or eight (AVX2) cells at a time.
#ifdef __AVX2__
inline __m256 load_cells(const WaterCell* c) {  // cells 0-3 in the low halves, 4-7 in the high
  return _mm256_loadu2_m128(&c[4].depth, &c[0].depth);
}
static void split_row(const SplitRow& r) {
  for (int x = 0; x < WATER_ROW; x += 8) {
    const WaterCell* c = r.cells + x;
    __m256 c0 = load_cells(c), c1 = load_cells(c + 1), c2 = load_cells(c + 2), c3 = load_cells(c + 3);
    if (r.copy) {
      __builtin_memcpy(r.copy + x, c, 8 * sizeof(WaterCell));
    }
    __m256 t0 = _mm256_unpacklo_ps(c0, c1), t1 = _mm256_unpackhi_ps(c0, c1);
    __m256 t2 = _mm256_unpacklo_ps(c2, c3), t3 = _mm256_unpackhi_ps(c2, c3);
    _mm256_storeu_ps(r.depth + x, _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm256_storeu_ps(r.flow_x + x, _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm256_storeu_ps(r.flow_z + x, _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm256_storeu_ps(r.foam + x, _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2)));
  }
}
static void merge_row(const MergeRow& r) {
  for (int x = 0; x < WATER_ROW; x += 8) {
    __m256 d = _mm256_loadu_ps(r.depth + x), fx = _mm256_loadu_ps(r.flow_x + x);
    __m256 fz = _mm256_loadu_ps(r.flow_z + x), fm = _mm256_loadu_ps(r.foam + x);
    __m256 t0 = _mm256_unpacklo_ps(d, fx), t1 = _mm256_unpackhi_ps(d, fx);
    __m256 t2 = _mm256_unpacklo_ps(fz, fm), t3 = _mm256_unpackhi_ps(fz, fm);
    __m256 c0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), c1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    __m256 c2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), c3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    WaterCell* c = r.cells + x;
    _mm256_storeu_ps(&c[0].depth, _mm256_permute2f128_ps(c0, c1, 0x20));  // cells 0, 1
    _mm256_storeu_ps(&c[2].depth, _mm256_permute2f128_ps(c2, c3, 0x20));  // cells 2, 3
    _mm256_storeu_ps(&c[4].depth, _mm256_permute2f128_ps(c0, c1, 0x31));  // cells 4, 5
    _mm256_storeu_ps(&c[6].depth, _mm256_permute2f128_ps(c2, c3, 0x31));  // cells 6, 7
  }
}
#else
static void split_row(const SplitRow& r) {
  for (int x = 0; x < WATER_ROW; x += 4) {
    const WaterCell* c = r.cells + x;
    __m128 c0 = _mm_loadu_ps(&c[0].depth), c1 = _mm_loadu_ps(&c[1].depth), c2 = _mm_loadu_ps(&c[2].depth),
           c3 = _mm_loadu_ps(&c[3].depth);
    if (r.copy) {
      __builtin_memcpy(r.copy + x, c, 4 * sizeof(WaterCell));
    }
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_storeu_ps(r.depth + x, c0);
    _mm_storeu_ps(r.flow_x + x, c1);
    _mm_storeu_ps(r.flow_z + x, c2);
    _mm_storeu_ps(r.foam + x, c3);
  }
}
static void merge_row(const MergeRow& r) {
  for (int x = 0; x < WATER_ROW; x += 4) {
    __m128 c0 = _mm_loadu_ps(r.depth + x), c1 = _mm_loadu_ps(r.flow_x + x), c2 = _mm_loadu_ps(r.flow_z + x),
           c3 = _mm_loadu_ps(r.foam + x);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    WaterCell* c = r.cells + x;
    _mm_storeu_ps(&c[0].depth, c0);
    _mm_storeu_ps(&c[1].depth, c1);
    _mm_storeu_ps(&c[2].depth, c2);
    _mm_storeu_ps(&c[3].depth, c3);
  }
}
#endif

constexpr WaterRowKernels KERNELS = {flow_row, transfer_row, settle_inner_row, split_row, merge_row};

}  // namespace WATER_ROWS_NS
