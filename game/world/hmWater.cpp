// Easing of the land towards its target heights and the height-field water.
//
// The water step works on whole rows, four or eight cells at a time (the
// row kernels of hmWaterRows.h, SSE or AVX2 by the CPU). Every value is
// formed with exactly the operations, in exactly the order, of the plain
// cell-by-cell description (smooth, accelerate, copy depths, move), so the
// results are bit-identical to it:
// - smoothing, acceleration and the depth copy only read values that the
//   pass does not change, so they run as one pass into separate flow arrays;
// - the moving pass changes depths in place, but what each cell sends
//   depends only on values fixed before the pass, so all transfers are
//   formed first and each cell then adds up what it gives and receives in
//   the order the cell-by-cell pass would have applied them.
#include "hmWater.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#define WATER_ROWS_NS water_rows_plain
#include "hmWaterRows.h"

namespace {

constexpr float EASE_RATE = 0.2f;
constexpr float EASE_REST = 0.001f;  // groups whose differences are all below this are at rest
constexpr float WATER_ACCEL = 10.0f;
constexpr float WATER_TRANSPORT = 4.0f;
constexpr float WATER_DAMPING = 0.1f;
constexpr float FOAM_DECAY = 5.0f;
constexpr float SMOOTH_SIDE = 0.33333334f;

constexpr int N = HMAP_SIZE;
constexpr int PAD = WATER_PAD;

// Flows and foam after smoothing and acceleration (z outer, x inner).
alignas(16) float g_flow_x[HMAP_CELLS];
alignas(16) float g_flow_z[HMAP_CELLS];
alignas(16) float g_foam[HMAP_CELLS];
// What each cell sends in the moving pass: the amount it loses and what
// reaches its left, upper, right and lower neighbour.
alignas(16) float g_own[HMAP_CELLS];
alignas(16) float g_to_left[HMAP_CELLS];
alignas(16) float g_to_up[HMAP_CELLS];
alignas(16) float g_to_right[HMAP_CELLS];
alignas(16) float g_to_down[HMAP_CELLS];

// The previous state of three rows in separate arrays, for the smoothing.
struct PrevRow {
  alignas(32) float depth[N + 2 * PAD];   // padded
  alignas(32) float flow_x[N + 2 * PAD];  // padded
  alignas(32) float flow_z[N];
  alignas(32) float foam[N];
};
PrevRow g_rows[3];

inline __m128 load(const float* p) { return _mm_loadu_ps(p); }
inline __m128 select(__m128 mask, __m128 a, __m128 b) {  // mask ? a : b
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128 abs4(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

// Moves h towards target by min(|d| * rate + step, |d|), landing exactly on
// the target when that covers the whole distance.
inline __m128 approach4(__m128 h, __m128 target, __m128 rate, __m128 step) {
  __m128 d = _mm_sub_ps(target, h);
  __m128 ad = abs4(d);
  __m128 move = _mm_add_ps(_mm_mul_ps(ad, rate), step);
  __m128 moved = select(_mm_cmpgt_ps(d, _mm_setzero_ps()), _mm_add_ps(h, move), _mm_sub_ps(h, move));
  return select(_mm_cmpge_ps(move, ad), target, moved);
}

// The kernels for this CPU: AVX2 where it has it, else the plain build.
const WaterRowKernels* pick_kernels() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &WATER_ROWS_AVX2 : &water_rows_plain::KERNELS;
}
const WaterRowKernels* g_kernels = pick_kernels();

// Fills the padding of a padded row from the far ends of the row itself.
inline void wrap_padding(float* padded) {
  for (int k = 0; k < PAD; k++) {
    padded[k] = padded[N + k];
    padded[PAD + N + k] = padded[PAD + k];
  }
}

// Splits row z of hm_water into the previous-state arrays of one PrevRow,
// copying the row into hm_water_prev on the way when asked to.
void split_row(int z, PrevRow& r, bool copy) {
  g_kernels->split_row({hm_water + z * N, copy ? hm_water_prev + z * N : nullptr, r.depth + PAD, r.flow_x + PAD,
                        r.flow_z, r.foam});
  wrap_padding(r.depth);
  wrap_padding(r.flow_x);
}

// One row of a height-like array with wrapped padding.
inline void pad_row(const float* src, float* dst) {
  memcpy(dst + PAD, src, N * sizeof(float));
  wrap_padding(dst);
}

// Smoothing and acceleration of row z, with prev rows above, here and below.
void flow_row(int z, const PrevRow& up, const PrevRow& here, const PrevRow& down, float accel, float damping,
              float persistence, float side, float centre) {
  alignas(32) float hrow[N + 2 * PAD];
  pad_row(hm_height + z * N, hrow);
  FlowRow r;
  r.height = hrow;
  r.height_down = hm_height + ((z + 1) & HMAP_MASK) * N;
  r.depth = here.depth;
  r.depth_down = down.depth;
  r.flow_x = here.flow_x;
  r.flow_z_up = up.flow_z;
  r.flow_z = here.flow_z;
  r.flow_z_down = down.flow_z;
  r.foam = here.foam;
  r.out_flow_x = g_flow_x + z * N;
  r.out_flow_z = g_flow_z + z * N;
  r.out_foam = g_foam + z * N;
  r.out_depth = hm_water_depth + z * N;
  r.accel = accel;
  r.damping = damping;
  r.persistence = persistence;
  r.side = side;
  r.centre = centre;
  g_kernels->flow_row(r);
}

// What every cell of row z sends along its outflows.
void transfer_row(int z, float transport) {
  alignas(32) float hrow[N + 2 * PAD], fxrow[N + 2 * PAD];
  pad_row(hm_height + z * N, hrow);
  pad_row(g_flow_x + z * N, fxrow);
  const int row = z * N;
  TransferRow r;
  r.height = hrow;
  r.height_up = hm_height + ((z - 1) & HMAP_MASK) * N;
  r.height_down = hm_height + ((z + 1) & HMAP_MASK) * N;
  r.flow_x = fxrow;
  r.flow_z_up = g_flow_z + ((z - 1) & HMAP_MASK) * N;
  r.flow_z = g_flow_z + row;
  r.depth = hm_water_depth + row;
  r.own = g_own + row;
  r.to_left = g_to_left + row;
  r.to_up = g_to_up + row;
  r.to_right = g_to_right + row;
  r.to_down = g_to_down + row;
  r.transport = transport;
  g_kernels->transfer_row(r);
}

// New depth of one cell: its depth plus every change reaching it, applied in
// the order in which the cell-by-cell pass would reach the cells sending them.
float settle_cell(int x, int z) {
  struct Change {
    int source;
    float amount;
    bool loss;
  } c[5];
  int il = hm_index(x - 1, z), ir = hm_index(x + 1, z), iu = hm_index(x, z - 1), id = hm_index(x, z + 1);
  int i = hm_index(x, z);
  c[0] = {i, g_own[i], true};
  c[1] = {il, g_to_right[il], false};
  c[2] = {ir, g_to_left[ir], false};
  c[3] = {iu, g_to_down[iu], false};
  c[4] = {id, g_to_up[id], false};
  for (int a = 1; a < 5; a++)
    for (int b = a; b > 0 && c[b].source < c[b - 1].source; b--) std::swap(c[b], c[b - 1]);
  float v = hm_water_depth[i];
  for (const Change& k : c) v = k.loss ? v - k.amount : v + k.amount;
  return v;
}

// Final depths of row z and the new state written back into hm_water.
void settle_row(int z) {
  alignas(32) float v[N];
  const int row = z * N;
  const bool edge_row = z == 0 || z == N - 1;
  if (!edge_row) {
    // Inner cells receive from above, left, (give), right, below in this
    // order; the first and last columns, whose neighbours wrap, are redone.
    SettleRow r = {hm_water_depth + row, g_to_down + row - N, g_to_right + row, g_own + row,
                   g_to_left + row, g_to_up + row + N, v};
    g_kernels->settle_inner_row(r);
    v[0] = settle_cell(0, z);
    v[N - 1] = settle_cell(N - 1, z);
  } else {
    for (int x = 0; x < N; x++) v[x] = settle_cell(x, z);
  }
  g_kernels->merge_row({v, g_flow_x + row, g_flow_z + row, g_foam + row, hm_water + row});
}

}  // namespace

void ease_terrain(float dt) {
  const __m128 rate = _mm_set1_ps(std::min(dt * EASE_RATE, 1.0f)), step = _mm_set1_ps(dt);
  const __m128 rest = _mm_set1_ps(EASE_REST);
  for (int g = 0; g < HMAP_CELLS; g += 4) {
    __m128 h = load(hm_height + g), t = load(hm_target_height + g);
    // A group moves when any |d| is not below the threshold (NaN counts as moving).
    if (_mm_movemask_ps(_mm_cmplt_ps(abs4(_mm_sub_ps(t, h)), rest)) == 0xF) continue;
    _mm_storeu_ps(hm_height + g, approach4(h, t, rate, step));
  }
}

void interpolate_terrain(float* out, float t) {
  const __m128 rate = _mm_set1_ps(std::min(t * EASE_RATE, 1.0f)), step = _mm_set1_ps(t);
  for (int i = 0; i < HMAP_CELLS; i += 4)
    _mm_storeu_ps(out + i, approach4(load(hm_height + i), load(hm_target_height + i), rate, step));
}

bool set_water_avx2(bool enabled) {
  g_kernels = enabled ? pick_kernels() : &water_rows_plain::KERNELS;
  return g_kernels == &WATER_ROWS_AVX2;
}

void update_water(float dt) {
  const float accel = dt * WATER_ACCEL;
  const float transport = dt * WATER_TRANSPORT;
  const float damping = std::max(1.0f - dt * WATER_DAMPING, 0.0f);
  const float persistence = std::max(1.0f - dt * FOAM_DECAY, 0.0f);
  const float b = std::min(dt, 1.0f);
  const float side = b * SMOOTH_SIDE;
  const float centre = 1.0f - 2.0f * b * SMOOTH_SIDE;

  // The three passes run together, a few rows apart, so that what one pass
  // writes is still in the cache when the next reads it:
  // - flow_row(z) smooths and accelerates row z from the split copies of
  //   rows z - 1 .. z + 1 of hm_water (a ring of three; hm_water_prev takes
  //   its copy while the rows are split, each row once);
  // - transfer_row(z) needs the flows of rows z - 1 and z;
  // - settle_row(z) needs the transfers of rows z - 1 .. z + 1 and writes
  //   row z of hm_water, which no later split may read.
  // Row 0 needs row 255 in each pass, so its transfer and the settling of
  // rows 255, 0 and 1 wait until the end.
  PrevRow *up = &g_rows[0], *here = &g_rows[1], *down = &g_rows[2];
  split_row(N - 1, *up, false);
  split_row(0, *here, true);
  for (int z = 0; z < N; z++) {
    split_row((z + 1) & HMAP_MASK, *down, z + 1 < N);
    flow_row(z, *up, *here, *down, accel, damping, persistence, side, centre);
    PrevRow* spare = up;
    up = here;
    here = down;
    down = spare;
    if (z >= 1) transfer_row(z, transport);
    if (z >= 3) settle_row(z - 1);
  }
  transfer_row(0, transport);
  settle_row(N - 1);
  settle_row(0);
  settle_row(1);
}
