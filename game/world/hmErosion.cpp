// Droplet erosion over hm_height and the surface colours.
//
// The heights never depend on the colours, so the work runs in two lanes:
// the calling thread runs the droplets over hm_height and queues what each
// step does to the surface (where it took or dropped material, and how
// much); a colour worker thread applies those steps to hm_surface in the
// same order. The colour of the carried material is a chain of one multiply
// and one add per eroded cell, about as long as the height work of a step,
// so running the two side by side nearly halves the time. Both lanes form
// every value with the same operations as one pass would, so the result is
// the same bits with or without the worker.
#include "hmErosion.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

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
};

inline float H(int x, int z) { return hm_height[hm_index(x, z)]; }

// Floor of a droplet coordinate. Droplets start in 0..255 and move one cell
// per step for at most EROSION_MAX_STEPS steps, so the value is always far
// inside int range and the range checks of floor_to_int can be skipped.
inline int droplet_floor(float v) {
  int i = (int)v;
  return i - (int)(v < (float)i);
}

// ---- The kernels, shared by both lanes so that both form the same bits ----

// Bilinear shares of amount a for the droplet's cell and its right, lower
// and lower-right neighbours, in that lane order.
inline __m128 deposit_shares(float fx, float fz, float a) {
  const __m128 wx = _mm_setr_ps(1.0f - fx, fx, 1.0f - fx, fx);
  const __m128 wz = _mm_setr_ps(1.0f - fz, 1.0f - fz, fz, fz);
  return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(a), wx), wz);
}

// The erosion disc of radius 2 around (px, pz) covers at most the 4 x 4
// cells from (cx - 1, cz - 1). Row r of it: what each of the four cells
// gives (a) and which of them lie inside the disc.
struct DiscRow {
  __m128 a, inside;
};
inline DiscRow disc_row(int cx, float px, int cz, float pz, int r, float e) {
  const __m128 columns = _mm_setr_ps((float)(cx - 1), (float)cx, (float)(cx + 1), (float)(cx + 2));
  const __m128 ox = _mm_sub_ps(columns, _mm_set1_ps(px));
  const __m128 ox2 = _mm_mul_ps(ox, ox);
  float oz = (float)(cz - 1 + r) - pz;
  __m128 w = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_add_ps(ox2, _mm_set1_ps(oz * oz)), _mm_set1_ps(0.25f)));
  return {_mm_mul_ps(_mm_mul_ps(w, _mm_set1_ps(KERNEL_NORM)), _mm_set1_ps(e)), _mm_cmpgt_ps(w, _mm_setzero_ps())};
}

// ---- Height lane ----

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

// Spreads amount a bilinearly over the droplet's cell and its right and lower neighbours.
inline void deposit_heights(const Droplet& d, float a) {
  const __m128 share = deposit_shares(d.fx, d.fz, a);
  int x0 = d.cx & HMAP_MASK;
  int r0 = (d.cz & HMAP_MASK) << HMAP_SHIFT, r1 = ((d.cz + 1) & HMAP_MASK) << HMAP_SHIFT;
  add_pair(r0, x0, share);
  add_pair(r1, x0, _mm_movehl_ps(share, share));
}

// The erosion of a disc whose four columns wrap around the right edge: cell
// by cell. Rare (3 columns in 256), so kept out of the droplet loop.
__attribute__((noinline)) void erode_heights_wrapped(const Droplet& d, float e) {
  const int x0 = (d.cx - 1) & HMAP_MASK;
  for (int r = 0; r < 4; r++) {
    DiscRow k = disc_row(d.cx, d.px, d.cz, d.pz, r, e);
    const int row = ((d.cz - 1 + r) & HMAP_MASK) << HMAP_SHIFT;
    alignas(16) float av[4];
    _mm_store_ps(av, k.a);
    int mask = _mm_movemask_ps(k.inside);
    for (int c = 0; c < 4; c++)
      if (mask & (1 << c)) hm_height[row | ((x0 + c) & HMAP_MASK)] -= av[c];
  }
}

// Takes about e from the disc of radius 2 around the droplet.
inline void erode_heights(const Droplet& d, float e) {
  const int x0 = (d.cx - 1) & HMAP_MASK;
  if (x0 > HMAP_SIZE - 4) {
    erode_heights_wrapped(d, e);
    return;
  }
  // The four cells of a row are side by side in memory: one subtraction per
  // row (cells outside the disc subtract 0, which changes nothing).
  for (int r = 0; r < 4; r++) {
    DiscRow k = disc_row(d.cx, d.px, d.cz, d.pz, r, e);
    float* h = hm_height + (((d.cz - 1 + r) & HMAP_MASK) << HMAP_SHIFT) + x0;
    _mm_storeu_ps(h, _mm_sub_ps(_mm_loadu_ps(h), _mm_and_ps(k.a, k.inside)));
  }
}

// ---- Colour lane ----

// One step of a droplet as the colour lane needs it: where it eroded or
// deposited and how much. 32 bytes.
enum : uint32_t {
  OP_ERODE = 0,
  OP_DEPOSIT = 1,
  OP_KIND_MASK = 1,
  OP_FIRST = 2,  // the first step of a droplet: it carries no colour yet
};
struct SurfaceOp {
  uint32_t kind;
  int cx, cz;
  float x, z;      // erode: the droplet's position; deposit: its fractions in the cell
  float amount;    // erode: e; deposit: the amount spread
  float sediment;  // erode: the sediment before the step
  float unused;
};
static_assert(sizeof(SurfaceOp) == 32);

// Per-run constants of the colour mixing, as SSE lanes (B, G, R, A).
struct ColorMix {
  __m128 keep;      // 1 - A of the parameter colour, in every lane
  __m128 tint;      // parameter colour times its A
  float color_rate;
};

// Every cell's colour as eroded material would carry it (the cell colour
// unpacked and tinted by the run's parameter colour), kept in step with
// hm_surface by the colour lane: erosion reads twelve cells or so per step,
// and unpacking each of them (with its division) is saved.
__m128 g_tinted[HMAP_CELLS];

inline __m128 tinted(uint32_t color, const ColorMix& mix) {
  return _mm_add_ps(_mm_mul_ps(color_to_bgra(color), mix.keep), mix.tint);
}

// Tints one cell towards the carried colour by k after a deposit; deposits
// keep overlays of class 1 and clear the others.
inline void deposit_color(int i, float k, __m128 carried, const ColorMix& mix) {
  SurfaceCell& c = hm_surface[i];
  if (overlay_class(c.classes) != OVERLAY_CLASS_KEEP) {
    c.overlay = 0;
    c.classes &= ~OVERLAY_CLASS_MASK;
  }
  if (k == 0.0f) return;  // the colour round trip is exact, so nothing would change
  __m128 o = color_to_bgra(c.color);
  c.color = bgra_to_color(_mm_add_ps(o, _mm_mul_ps(_mm_set1_ps(k), _mm_sub_ps(carried, o))));
  g_tinted[i] = tinted(c.color, mix);
}

// Each of the four deposit cells takes the colour by k = 1 - exp(-share * colour rate).
inline void deposit_colors(const SurfaceOp& op, __m128 carried, const ColorMix& mix) {
  const __m128 share = deposit_shares(op.x, op.z, op.amount);
  const __m128 k = _mm_sub_ps(_mm_set1_ps(1.0f),
                              exp_det4(_mm_mul_ps(_mm_xor_ps(share, _mm_set1_ps(-0.0f)), _mm_set1_ps(mix.color_rate))));
  alignas(16) float kv[4];
  _mm_store_ps(kv, k);
  int x0 = op.cx & HMAP_MASK, x1 = (op.cx + 1) & HMAP_MASK;
  int r0 = (op.cz & HMAP_MASK) << HMAP_SHIFT, r1 = ((op.cz + 1) & HMAP_MASK) << HMAP_SHIFT;
  deposit_color(r0 | x0, kv[0], carried, mix);
  deposit_color(r0 | x1, kv[1], carried, mix);
  deposit_color(r1 | x0, kv[2], carried, mix);
  deposit_color(r1 | x1, kv[3], carried, mix);
}

// One eroded cell (lane K of a disc row) if it lies inside the disc: clears
// its overlay and mixes its tinted colour into the carried colour by the
// lane's q and rest = 1 - q. The branch depends only on the mask, which is
// known long before the carried colour, so a mispredicted one costs little.
template <int K>
inline void erode_lane(int mask, int i, __m128 q, __m128 rest, __m128& carried) {
  if (!(mask & (1 << K))) return;
  hm_surface[i].overlay = 0;
  hm_surface[i].classes &= ~OVERLAY_CLASS_MASK;
  carried = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(K, K, K, K)), carried),
                       _mm_mul_ps(_mm_shuffle_ps(rest, rest, _MM_SHUFFLE(K, K, K, K)), g_tinted[i]));
}

// Mixes what the disc gave into the carried colour, cell by cell in row
// order, since the result depends on the order.
inline void erode_colors(const SurfaceOp& op, __m128& carried) {
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 sediment = _mm_set1_ps(op.sediment);
  const int x0 = (op.cx - 1) & HMAP_MASK;
  for (int r = 0; r < 4; r++) {
    DiscRow k = disc_row(op.cx, op.x, op.cz, op.z, r, op.amount);
    __m128 total = _mm_add_ps(k.a, sediment);
    const int mask = _mm_movemask_ps(k.inside);
    if (!mask) continue;
    __m128 q = _mm_and_ps(_mm_div_ps(sediment, total), _mm_cmpgt_ps(total, zero));
    __m128 rest = _mm_sub_ps(one, q);
    const int row = ((op.cz - 1 + r) & HMAP_MASK) << HMAP_SHIFT;
    if (x0 <= HMAP_SIZE - 4) {
      erode_lane<0>(mask, row + x0, q, rest, carried);
      erode_lane<1>(mask, row + x0 + 1, q, rest, carried);
      erode_lane<2>(mask, row + x0 + 2, q, rest, carried);
      erode_lane<3>(mask, row + x0 + 3, q, rest, carried);
    } else {
      erode_lane<0>(mask, row | x0, q, rest, carried);
      erode_lane<1>(mask, row | ((x0 + 1) & HMAP_MASK), q, rest, carried);
      erode_lane<2>(mask, row | ((x0 + 2) & HMAP_MASK), q, rest, carried);
      erode_lane<3>(mask, row | ((x0 + 3) & HMAP_MASK), q, rest, carried);
    }
  }
}

// The queue between the lanes: one writer (the droplets), one reader (the
// colour worker). Indices count ops from the start of the run and are
// published in batches, so the two cores seldom touch the same cache line.
constexpr uint32_t QUEUE_SIZE = 8192;  // a power of two; 256 KiB
constexpr uint32_t QUEUE_MASK = QUEUE_SIZE - 1;
constexpr uint32_t PUBLISH_BATCH = 128;
constexpr int SPINS_BEFORE_YIELD = 64;

struct SurfaceQueue {
  SurfaceOp ops[QUEUE_SIZE];
  alignas(64) std::atomic<uint32_t> written{0};  // ops the droplets have published
  alignas(64) std::atomic<uint32_t> applied{0};  // ops the colour lane has applied
  alignas(64) std::atomic<bool> finished{false};
};
SurfaceQueue g_queue;

ColorMix g_mix;
bool g_use_worker = std::thread::hardware_concurrency() > 1;

inline void wait_a_little(int& spins) {
  if (++spins < SPINS_BEFORE_YIELD)
    _mm_pause();
  else
    std::this_thread::yield();
}

// The colour lane's state: the colour carried by the current droplet.
struct ColorLane {
  __m128 carried = _mm_setzero_ps();

  void apply(const SurfaceOp& op) {
    if (op.kind & OP_FIRST) carried = _mm_setzero_ps();
    if ((op.kind & OP_KIND_MASK) == OP_ERODE)
      erode_colors(op, carried);
    else
      deposit_colors(op, carried, g_mix);
  }
};

void init_tinted() {
  for (int i = 0; i < HMAP_CELLS; i++) g_tinted[i] = tinted(hm_surface[i].color, g_mix);
}

void color_worker() {
  init_tinted();
  ColorLane lane;
  uint32_t next = 0;
  int spins = 0;
  for (;;) {
    uint32_t available = g_queue.written.load(std::memory_order_acquire);
    if (available == next) {
      if (g_queue.finished.load(std::memory_order_acquire) &&
          g_queue.written.load(std::memory_order_acquire) == next)
        return;
      wait_a_little(spins);
      continue;
    }
    spins = 0;
    for (; next != available; next++) lane.apply(g_queue.ops[next & QUEUE_MASK]);
    g_queue.applied.store(next, std::memory_order_release);
  }
}

// The droplets' end of the queue. Without a worker the same ops are applied
// in place whenever the queue fills up, and at the end.
struct OpWriter {
  uint32_t next = 0;
  uint32_t applied_seen = 0;
  bool worker = false;
  ColorLane inline_lane;

  void push(const SurfaceOp& op) {
    g_queue.ops[next & QUEUE_MASK] = op;
    next++;
    if (next % PUBLISH_BATCH == 0) publish();
  }
  // Every batch: hands the batch to the worker and makes sure the next one
  // has room.
  __attribute__((noinline)) void publish() {
    if (worker) g_queue.written.store(next, std::memory_order_release);
    if (next - applied_seen > QUEUE_SIZE - PUBLISH_BATCH) make_room();
  }
  void make_room() {
    if (!worker) {
      apply_inline();
      return;
    }
    int spins = 0;
    while (next - (applied_seen = g_queue.applied.load(std::memory_order_acquire)) > QUEUE_SIZE - PUBLISH_BATCH)
      wait_a_little(spins);
  }
  void apply_inline() {
    for (; applied_seen != next; applied_seen++) inline_lane.apply(g_queue.ops[applied_seen & QUEUE_MASK]);
  }
  void erode(const Droplet& d, float e, bool first) {
    push({OP_ERODE | (first ? OP_FIRST : 0u), d.cx, d.cz, d.px, d.pz, e, d.sediment, 0.0f});
  }
  void deposit(const Droplet& d, float a, bool first) {
    push({OP_DEPOSIT | (first ? OP_FIRST : 0u), d.cx, d.cz, d.fx, d.fz, a, 0.0f, 0.0f});
  }
};

// The colour worker of one run. Finishing publishes every op queued and waits
// for the worker to apply them; the destructor finishes too, so the thread is
// joined however the run ends.
struct ColorWorker {
  std::thread thread;
  OpWriter& out;

  ColorWorker(OpWriter& writer, bool wanted) : out(writer) {
    g_queue.written.store(0, std::memory_order_relaxed);
    g_queue.applied.store(0, std::memory_order_relaxed);
    g_queue.finished.store(false, std::memory_order_relaxed);
    if (!wanted) return;
    try {
      thread = std::thread(color_worker);
      out.worker = true;
    } catch (const std::system_error&) {
      // No thread to be had: the colours are applied in place.
    }
  }
  void finish() {
    if (!thread.joinable()) {
      out.apply_inline();
      return;
    }
    g_queue.written.store(out.next, std::memory_order_release);
    g_queue.finished.store(true, std::memory_order_release);
    thread.join();
  }
  ~ColorWorker() {
    if (thread.joinable()) finish();
  }
};

}  // namespace

void set_erosion_color_worker(bool enabled) { g_use_worker = enabled; }

ErosionStats erode_droplets(uint32_t count, const ErosionParams& p) {
  ErosionStats st = {count, 0, 0, 0, 0.0};
  auto start = std::chrono::steady_clock::now();
  g_mix = {_mm_set1_ps(1.0f - p.color[3]),
           _mm_mul_ps(rgba_to_bgra(p.color[0], p.color[1], p.color[2], p.color[3]), _mm_set1_ps(p.color[3])),
           p.color_rate};

  OpWriter out;
  ColorWorker worker(out, g_use_worker && count > 0);
  if (!out.worker) init_tinted();

  // The parameters as locals: stores into hm_height could alias p and would
  // force them to be reloaded on every step.
  const float inertia = p.inertia, min_slope = p.min_slope, capacity_factor = p.capacity;
  const float erosion = p.erosion, deposition = p.deposition, gravity = p.gravity;
  const float water_kept = 1.0f - p.evaporation;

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
    bool first = true;  // no op of this droplet queued yet
    uint32_t steps = 0;
    for (;;) {
      float gx = (d.h00 + d.h01) - (d.h10 + d.h11);
      float gz = (d.h00 + d.h10) - (d.h01 + d.h11);
      d.dx = (d.dx - gx) * inertia + gx;
      d.dz = (d.dz - gz) * inertia + gz;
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
          deposit_heights(d, d.sediment);
          out.deposit(d, d.sediment, first);
          break;
        }
        deposit_heights(d, need);
        out.deposit(d, need, first);
        first = false;
        d.sediment -= need;
        d.speed = 0.0f;
        d.h += need;
      }

      float drop = d.h - h_new;
      float capacity = std::max(drop, min_slope) * d.speed * d.water * capacity_factor;
      float free_cap = capacity - d.sediment;
      float effective;
      if (free_cap > 0.0f) {
        float e = std::min(free_cap * erosion, drop * MAX_ERODE_OF_DROP);
        erode_heights(d, e);
        out.erode(d, e, first);
        d.sediment += e;
        effective = drop - e;
      } else {
        float dep = -free_cap * deposition;
        deposit_heights(d, dep);
        out.deposit(d, dep, first);
        d.sediment -= dep;
        effective = drop + dep;
      }
      first = false;
      d.speed = std::sqrt(effective * 2.0f * gravity + d.speed * d.speed);
      d.water *= water_kept;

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

  worker.finish();

  st.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  unsigned ms = (unsigned)(st.seconds * 1000.0);
  double per_second = st.seconds > 0.0 ? count / st.seconds : 0.0;
  logLine("computed %7d erosion droplets in %6u ms, %.0f droplets/s", (int)count, ms, per_second);
  double avg = count > 0 ? (double)st.total_steps / count : 0.0;
  logLine("  %.2f average path length, %llu long paths cut, %llu random directions picked", avg,
          (unsigned long long)st.paths_cut, (unsigned long long)st.random_directions);
  return st;
}
