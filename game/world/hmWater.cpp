// Easing of the land towards its target heights and the height-field water.
//
// The water step works on four cells at a time in SSE registers. Every
// value is formed with exactly the operations, in exactly the order, of the
// plain cell-by-cell description (smooth, accelerate, copy depths, move), so
// the results are bit-identical to it:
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

namespace {

constexpr float EASE_RATE = 0.2f;
constexpr float EASE_REST = 0.001f;  // groups whose differences are all below this are at rest
constexpr float WATER_ACCEL = 10.0f;
constexpr float WATER_TRANSPORT = 4.0f;
constexpr float WATER_DAMPING = 0.1f;
constexpr float FOAM_DECAY = 5.0f;
constexpr float FOAM_BLOCKED = 0.1f;
constexpr float FOAM_GAIN = 3.2f;
constexpr float SMOOTH_SIDE = 0.33333334f;
constexpr float MIN_TRANSPORT = 0.001f;

constexpr int N = HMAP_SIZE;
constexpr int PAD = 4;  // row buffers hold x = -4 .. 259, wrapped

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
  alignas(16) float depth[N + 2 * PAD];
  alignas(16) float flow_x[N + 2 * PAD];
  alignas(16) float flow_z[N];
  alignas(16) float foam[N];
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

// Splits row z of hm_water into the previous-state arrays of one PrevRow,
// copying the row into hm_water_prev on the way when asked to.
void split_row(int z, PrevRow& r, bool copy) {
  const WaterCell* row = hm_water + z * N;
  WaterCell* prev = hm_water_prev + z * N;
  for (int x = 0; x < N; x += 4) {
    __m128 c0 = load(&row[x].depth), c1 = load(&row[x + 1].depth), c2 = load(&row[x + 2].depth),
           c3 = load(&row[x + 3].depth);
    if (copy) {
      _mm_storeu_ps(&prev[x].depth, c0);
      _mm_storeu_ps(&prev[x + 1].depth, c1);
      _mm_storeu_ps(&prev[x + 2].depth, c2);
      _mm_storeu_ps(&prev[x + 3].depth, c3);
    }
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_storeu_ps(r.depth + PAD + x, c0);
    _mm_storeu_ps(r.flow_x + PAD + x, c1);
    _mm_store_ps(r.flow_z + x, c2);
    _mm_store_ps(r.foam + x, c3);
  }
  for (int k = 0; k < PAD; k++) {
    r.depth[k] = r.depth[N + k];
    r.depth[PAD + N + k] = r.depth[PAD + k];
    r.flow_x[k] = r.flow_x[N + k];
    r.flow_x[PAD + N + k] = r.flow_x[PAD + k];
  }
}

// One row of a height-like array with wrapped padding.
inline void pad_row(const float* src, float* dst) {
  memcpy(dst + PAD, src, N * sizeof(float));
  for (int k = 0; k < PAD; k++) {
    dst[k] = src[N - PAD + k];
    dst[PAD + N + k] = src[k];
  }
}

// Smoothing and acceleration of row z, with prev rows above, here and below.
void flow_row(int z, const PrevRow& up, const PrevRow& here, const PrevRow& down, float accel_f, float damping_f,
              float persistence_f, float side_f, float centre_f) {
  alignas(16) float hrow[N + 2 * PAD];
  pad_row(hm_height + z * N, hrow);
  const float* hdown = hm_height + ((z + 1) & HMAP_MASK) * N;
  const __m128 zero = _mm_setzero_ps(), side = _mm_set1_ps(side_f), centre = _mm_set1_ps(centre_f);
  const __m128 accel = _mm_set1_ps(accel_f), damping = _mm_set1_ps(damping_f);
  const __m128 persistence = _mm_set1_ps(persistence_f), blocked = _mm_set1_ps(FOAM_BLOCKED);
  const __m128 gain = _mm_set1_ps(FOAM_GAIN), one = _mm_set1_ps(1.0f);
  float* out_x = g_flow_x + z * N;
  float* out_z = g_flow_z + z * N;
  float* out_foam = g_foam + z * N;
  float* depth_copy = hm_water_depth + z * N;
  for (int x = 0; x < N; x += 4) {
    const int p = PAD + x;
    __m128 fx = _mm_add_ps(_mm_mul_ps(_mm_add_ps(load(here.flow_x + p - 1), load(here.flow_x + p + 1)), side),
                           _mm_mul_ps(load(here.flow_x + p), centre));
    __m128 fz = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_load_ps(up.flow_z + x), _mm_load_ps(down.flow_z + x)), side),
                           _mm_mul_ps(_mm_load_ps(here.flow_z + x), centre));
    __m128 foam = _mm_load_ps(here.foam + x);
    __m128 w = load(here.depth + p);
    __m128 h = load(hrow + p);
    __m128 s = _mm_add_ps(w, h);

    __m128 hx = load(hrow + p + 1), wx = load(here.depth + p + 1);
    __m128 out = _mm_max_ps(_mm_min_ps(w, _mm_sub_ps(s, hx)), zero);
    __m128 back = _mm_max_ps(_mm_min_ps(wx, _mm_sub_ps(_mm_add_ps(wx, hx), h)), zero);
    __m128 forward = _mm_cmpge_ps(fx, zero);
    __m128 stop = _mm_or_ps(_mm_and_ps(forward, _mm_cmple_ps(out, zero)),
                            _mm_andnot_ps(forward, _mm_cmple_ps(back, zero)));
    fx = _mm_andnot_ps(stop, fx);
    foam = select(stop, _mm_add_ps(foam, blocked), foam);
    __m128 ax = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(s, hx), wx), accel);

    __m128 hz = load(hdown + x), wz = load(down.depth + p);
    out = _mm_max_ps(_mm_min_ps(w, _mm_sub_ps(s, hz)), zero);
    back = _mm_max_ps(_mm_min_ps(wz, _mm_sub_ps(_mm_add_ps(wz, hz), h)), zero);
    forward = _mm_cmpge_ps(fz, zero);
    stop = _mm_or_ps(_mm_and_ps(forward, _mm_cmple_ps(out, zero)), _mm_andnot_ps(forward, _mm_cmple_ps(back, zero)));
    fz = _mm_andnot_ps(stop, fz);
    foam = select(stop, _mm_add_ps(foam, blocked), foam);
    __m128 az = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(s, hz), wz), accel);

    fz = _mm_add_ps(_mm_mul_ps(fz, damping), az);
    fx = _mm_add_ps(_mm_mul_ps(fx, damping), ax);
    foam = _mm_min_ps(
        _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(az, az), _mm_mul_ps(ax, ax)), gain), _mm_mul_ps(persistence, foam)),
        one);
    _mm_store_ps(out_x + x, fx);
    _mm_store_ps(out_z + x, fz);
    _mm_store_ps(out_foam + x, foam);
    _mm_storeu_ps(depth_copy + x, w);
  }
}

// What every cell of row z sends along its outflows.
void transfer_row(int z, float transport_f) {
  alignas(16) float hrow[N + 2 * PAD], fxrow[N + 2 * PAD];
  pad_row(hm_height + z * N, hrow);
  pad_row(g_flow_x + z * N, fxrow);
  const float* hup = hm_height + ((z - 1) & HMAP_MASK) * N;
  const float* hdown = hm_height + ((z + 1) & HMAP_MASK) * N;
  const float* fzup = g_flow_z + ((z - 1) & HMAP_MASK) * N;
  const float* fz = g_flow_z + z * N;
  const float* depth = hm_water_depth + z * N;
  const __m128 zero = _mm_setzero_ps(), transport = _mm_set1_ps(transport_f), minimum = _mm_set1_ps(MIN_TRANSPORT);
  const __m128 sign = _mm_set1_ps(-0.0f);
  const int row = z * N;
  for (int x = 0; x < N; x += 4) {
    const int p = PAD + x;
    __m128 d = load(depth + x);
    __m128 s = _mm_add_ps(load(hrow + p), d);
    __m128 left = _mm_xor_ps(load(fxrow + p - 1), sign);
    __m128 up = _mm_xor_ps(_mm_load_ps(fzup + x), sign);
    __m128 right = load(fxrow + p);
    __m128 down = _mm_load_ps(fz + x);
    left = _mm_andnot_ps(_mm_or_ps(_mm_cmplt_ps(left, zero), _mm_cmplt_ps(s, load(hrow + p - 1))), left);
    up = _mm_andnot_ps(_mm_or_ps(_mm_cmplt_ps(up, zero), _mm_cmplt_ps(s, load(hup + x))), up);
    right = _mm_andnot_ps(_mm_or_ps(_mm_cmplt_ps(right, zero), _mm_cmplt_ps(s, load(hrow + p + 1))), right);
    down = _mm_andnot_ps(_mm_or_ps(_mm_cmplt_ps(down, zero), _mm_cmplt_ps(s, load(hdown + x))), down);
    __m128 total = _mm_add_ps(_mm_add_ps(_mm_add_ps(left, up), right), down);
    __m128 amount = _mm_mul_ps(total, transport);
    __m128 moves = _mm_and_ps(_mm_cmpgt_ps(d, zero), _mm_cmpgt_ps(amount, minimum));
    amount = _mm_min_ps(amount, d);
    __m128 r = _mm_div_ps(amount, total);
    _mm_store_ps(g_own + row + x, _mm_and_ps(moves, amount));
    _mm_store_ps(g_to_left + row + x, _mm_and_ps(moves, _mm_mul_ps(r, left)));
    _mm_store_ps(g_to_up + row + x, _mm_and_ps(moves, _mm_mul_ps(r, up)));
    _mm_store_ps(g_to_right + row + x, _mm_and_ps(moves, _mm_mul_ps(r, right)));
    _mm_store_ps(g_to_down + row + x, _mm_and_ps(moves, _mm_mul_ps(r, down)));
  }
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
  alignas(16) float v[N];
  const int row = z * N;
  const bool edge_row = z == 0 || z == N - 1;
  if (!edge_row) {
    // Inner cells receive from above, left, (give), right, below in this
    // order; the first and last columns, whose neighbours wrap, are redone.
    const float* above = g_to_down + row - N;
    const float* below = g_to_up + row + N;
    for (int x = 0; x < N; x += 4) {
      __m128 d = _mm_load_ps(hm_water_depth + row + x);
      d = _mm_add_ps(d, _mm_load_ps(above + x));
      d = _mm_add_ps(d, load(g_to_right + row + x - 1));
      d = _mm_sub_ps(d, _mm_load_ps(g_own + row + x));
      d = _mm_add_ps(d, load(g_to_left + row + x + 1));
      d = _mm_add_ps(d, _mm_load_ps(below + x));
      _mm_store_ps(v + x, d);
    }
    v[0] = settle_cell(0, z);
    v[N - 1] = settle_cell(N - 1, z);
  } else {
    for (int x = 0; x < N; x++) v[x] = settle_cell(x, z);
  }
  WaterCell* out = hm_water + row;
  for (int x = 0; x < N; x += 4) {
    __m128 c0 = _mm_load_ps(v + x), c1 = _mm_load_ps(g_flow_x + row + x), c2 = _mm_load_ps(g_flow_z + row + x),
           c3 = _mm_load_ps(g_foam + row + x);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_storeu_ps(&out[x].depth, c0);
    _mm_storeu_ps(&out[x + 1].depth, c1);
    _mm_storeu_ps(&out[x + 2].depth, c2);
    _mm_storeu_ps(&out[x + 3].depth, c3);
  }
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
