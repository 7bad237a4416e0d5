// Straightforward versions of the erosion and water kernels, kept as the
// yardstick the optimised library code must match bit for bit.
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hmExp.h"
#include "hmGen.h"
#include "hmMap.h"
#include "hmRandom.h"
#include "misc/log.h"  // the path-cut line

namespace reference {
namespace {

constexpr uint32_t PROGRESS_INTERVAL = 16384;
// Direction vectors no longer than this count as zero, and the droplet then takes a random unit
// direction instead.
constexpr float MIN_DIRECTION_LENGTH = 1.1920929e-7f;
// When a droplet climbs, it deposits this much beyond the rise, so afterwards it stands just above
// the next point and the drop stays positive.
constexpr float CLIMB_MARGIN = 0.001f;
// Caps one step's erosion below the height fallen in that step, so the effective drop used for
// speed stays at least 1% of the drop.
constexpr float MAX_ERODE_OF_DROP = 0.99f;
constexpr float KERNEL_NORM = 0.15915494f;  // 1 / (2 pi): the kernel 1 - r^2/4 integrates to 2 pi

// Holds one droplet between steps; h00..h11 are the corner heights of its cell (cx,cz), (cx+1,cz),
// (cx,cz+1), (cx+1,cz+1), read when it entered the cell, dx/dz is its unit direction and carried
// the colour of its sediment.
struct Droplet {
  float px, pz;  // position in cells (not wrapped)
  int cx, cz;    // its cell
  float fx, fz;  // fractions inside the cell
  float h;       // height under it
  float h00, h10, h01, h11;
  float dx, dz;
  float speed, water, sediment;
  Float4 carried;
};

// Callers pass coordinates one past either edge, such as cx + 1 or x - 1, straight to hm_index.
inline float H(int x, int z) { return hm_height[hm_index(x, z)]; }

// Adds share s to one cell and tints it towards the carried colour.
inline void deposit_cell(int x, int z, float s, const Droplet& d, float color_rate) {
  int i = hm_index(x, z);
  hm_height[i] += s;
  SurfaceCell& c = hm_surface[i];
  // The overlay is cleared before the zero check below, so even a zero share clears every overlay
  // not of the kept class.
  if (overlay_class(c.classes) != OVERLAY_CLASS_KEEP) {
    c.overlay = 0;
    c.classes &= ~OVERLAY_CLASS_MASK;
  }
  // k is the fraction of the way the cell colour moves towards the carried colour, growing with
  // the deposited share.
  float k = 1.0f - exp_det(-s * color_rate);
  if (k == 0.0f) return;  // the colour round trip is exact, so nothing would change
  Float4 o = unpack_color(c.color);
  const Float4& t = d.carried;
  c.color = pack_color({o.x + k * (t.x - o.x), o.y + k * (t.y - o.y), o.z + k * (t.z - o.z), o.w + k * (t.w - o.w)});
}

// Spreads amount a bilinearly over the droplet's cell and its right and lower neighbours.
inline void deposit(const Droplet& d, float a, float color_rate) {
  // The four weights sum to 1; for fx = 0.25 and fz = 0.5 they are 0.375, 0.125, 0.375 and 0.125.
  deposit_cell(d.cx, d.cz, a * (1.0f - d.fx) * (1.0f - d.fz), d, color_rate);
  deposit_cell(d.cx + 1, d.cz, a * d.fx * (1.0f - d.fz), d, color_rate);
  deposit_cell(d.cx, d.cz + 1, a * (1.0f - d.fx) * d.fz, d, color_rate);
  deposit_cell(d.cx + 1, d.cz + 1, a * d.fx * d.fz, d, color_rate);
}

// Takes about e from the disc of radius 2 around the droplet and mixes the
// tinted colour of what it took into the carried colour.
inline void erode(Droplet& d, float e, const ErosionParams& p) {
  // ca, the tint's own alpha, is the weight with which the tint colour is mixed into each eroded
  // cell's colour.
  const float ca = p.color[3];
  // A droplet lies in [cx, cx+1), so the cells within distance 2 of it fall in cx-1..cx+2; cells
  // farther out get w <= 0 and are skipped.
  for (int z = d.cz - 1; z <= d.cz + 2; z++) {
    float oz = (float)z - d.pz;
    for (int x = d.cx - 1; x <= d.cx + 2; x++) {
      float ox = (float)x - d.px;
      // w falls from 1 at the droplet to 0 at radius 2; a cell at offset (1, 1) gets 0.5.
      float w = 1.0f - (ox * ox + oz * oz) * 0.25f;
      if (!(w > 0.0f)) continue;
      float a = w * KERNEL_NORM * e;
      int i = hm_index(x, z);
      hm_height[i] -= a;
      SurfaceCell& c = hm_surface[i];
      // Unlike deposit_cell, erosion clears the overlay whatever its class.
      c.overlay = 0;
      c.classes &= ~OVERLAY_CLASS_MASK;
      // d.sediment does not yet include e here; the caller adds it afterwards, so every cell is
      // weighed against the sediment from before this step.
      float total = a + d.sediment;
      // q is the share the existing carried colour keeps; with sediment 3 and a = 1 it is 0.75,
      // and with nothing on either side the cell colour replaces it entirely.
      float q = total > 0.0f ? d.sediment / total : 0.0f;
      Float4 col = unpack_color(c.color);
      float r = 1.0f - q;
      // carried is updated cell by cell in z-then-x order, so the result depends on that order as
      // well as on the amounts.
      d.carried.x = q * d.carried.x + r * (col.x * (1.0f - ca) + p.color[0] * ca);
      d.carried.y = q * d.carried.y + r * (col.y * (1.0f - ca) + p.color[1] * ca);
      d.carried.z = q * d.carried.z + r * (col.z * (1.0f - ca) + p.color[2] * ca);
      d.carried.w = q * d.carried.w + r * (col.w * (1.0f - ca) + p.color[3] * ca);
    }
  }
}

}  // namespace

// Random draws per droplet: two bytes for the start cell, then one angle for each degenerate
// direction; the final rnd_state must match the optimised code's.
ErosionStats reference_erode_droplets(uint32_t count, const ErosionParams& p) {
  ErosionStats st = {count, 0, 0, 0, 0.0};
  for (uint32_t n = 0; n < count; n++) {
    if (n > 0 && n % PROGRESS_INTERVAL == 0) hm_progress("Calculating erosion", (float)((n + 0.5) / count));
    Droplet d;
    int sx = (int)rnd_byte();
    int sz = (int)rnd_byte();
    // The droplet starts exactly on a cell corner, so its height is h00.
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
    d.carried = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t steps = 0;
    for (;;) {
      // The gradient uses only the four corners of the current cell, not the fractional position;
      // h00 = h01 = 2 and h10 = h11 = 1 give gx = 2, pointing towards +x.
      float gx = (d.h00 + d.h01) - (d.h10 + d.h11);
      float gz = (d.h00 + d.h10) - (d.h01 + d.h11);
      // This equals old * inertia + g * (1 - inertia): inertia 0 follows the slope and inertia 1
      // keeps the previous direction.
      d.dx = (d.dx - gx) * p.inertia + gx;
      d.dz = (d.dz - gz) * p.inertia + gz;
      float len = std::sqrt(d.dx * d.dx + d.dz * d.dz);
      if (len > MIN_DIRECTION_LENGTH) {
        d.dx /= len;
        d.dz /= len;
      } else {
        // On a flat map every droplet lands here on its first step, then finds h_new == h and
        // stops below with zero steps.
        float theta = (float)rnd_angle();
        double sin_t, cos_t;
        sincos_det(theta, sin_t, cos_t);
        d.dx = (float)cos_t;
        d.dz = (float)sin_t;
        st.random_directions++;
      }

      float npx = d.px + d.dx, npz = d.pz + d.dz;
      int ncx = floor_to_int(npx), ncz = floor_to_int(npz);
      float nfx = npx - (float)ncx, nfz = npz - (float)ncz;
      float q00 = H(ncx, ncz), q10 = H(ncx + 1, ncz), q01 = H(ncx, ncz + 1), q11 = H(ncx + 1, ncz + 1);
      float h_new = ((1.0f - nfx) * q00 + nfx * q10) * (1.0f - nfz) + ((1.0f - nfx) * q01 + nfx * q11) * nfz;

      // For level or rising ground the droplet fills with sediment up to need; if it has too
      // little, it drops everything and ends. Deposits go to the current cell, not the next.
      if (d.h <= h_new) {
        float need = h_new - d.h + CLIMB_MARGIN;
        if (d.sediment <= need) {
          deposit(d, d.sediment, p.color_rate);
          break;
        }
        deposit(d, need, p.color_rate);
        d.sediment -= need;
        d.speed = 0.0f;
        // After climbing, d.h = h_new + CLIMB_MARGIN, so the drop below is 0.001 and speed
        // restarts from zero.
        d.h += need;
      }

      // At this point drop is always positive.
      float drop = d.h - h_new;
      // min_slope keeps some capacity on gentle drops; zero speed, as on the first step, gives
      // zero capacity, so that step takes the deposit branch with nothing to drop and never
      // erodes.
      float capacity = std::max(drop, p.min_slope) * d.speed * d.water * p.capacity;
      float free_cap = capacity - d.sediment;
      float effective;
      if (free_cap > 0.0f) {
        float e = std::min(free_cap * p.erosion, drop * MAX_ERODE_OF_DROP);
        erode(d, e, p);
        d.sediment += e;
        effective = drop - e;
      } else {
        float dep = -free_cap * p.deposition;
        deposit(d, dep, p.color_rate);
        d.sediment -= dep;
        effective = drop + dep;
      }
      // Speed squared grows by 2 * gravity * effective drop; erosion spends part of the drop and
      // deposition adds to it. From rest, an effective drop 0.5 with gravity 4 gives speed 2.
      d.speed = std::sqrt(effective * 2.0f * p.gravity + d.speed * d.speed);
      d.water *= 1.0f - p.evaporation;

      steps++;
      // A cut droplet has already eroded or deposited for this step but does not move; its steps
      // still count in total_steps.
      if (steps >= EROSION_MAX_STEPS) {
        logLine("droplet #%d path is too long!", (int)n);
        st.paths_cut++;
        break;
      }
      // The new state takes h and corner heights read before this step's erosion and deposit
      // changed the map, so the next gradient uses those values.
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
  return st;
}

namespace {

constexpr float EASE_RATE = 0.2f;
constexpr float EASE_REST = 0.001f;  // groups whose differences are all below this are at rest
// Cells are handled four at a time: if any cell in a group is not at rest, all four move. The loop
// reads g + 3, so HMAP_CELLS must be a multiple of EASE_GROUP.
constexpr int EASE_GROUP = 4;
constexpr float WATER_ACCEL = 10.0f;
constexpr float WATER_TRANSPORT = 4.0f;
constexpr float WATER_DAMPING = 0.1f;
constexpr float FOAM_DECAY = 5.0f;
constexpr float FOAM_BLOCKED = 0.1f;
constexpr float FOAM_GAIN = 3.2f;
constexpr float SMOOTH_SIDE = 0.33333334f;
constexpr float MIN_TRANSPORT = 0.001f;

// Moves h towards target by min(|d| * rate + step, |d|), landing exactly on
// the target when that covers the whole distance.
inline float approach(float h, float target, float rate, float step) {
  // For h = 0, target 10, rate 0.2 and step 0.1 the move is 2.1; from h = 9.95 the move 0.11
  // covers the 0.05 gap and lands exactly on 10, so it never overshoots.
  float d = target - h;
  float ad = std::fabs(d);
  float move = ad * rate + step;
  if (move >= ad) return target;
  return d > 0.0f ? h + move : h - move;
}

inline float clamp0(float v) { return std::max(v, 0.0f); }

}  // namespace

void reference_ease_terrain(float dt) {
  // dt is both the time scale for the rate and the fixed extra step; a rate of 1 lands every cell
  // on its target.
  float rate = std::min(dt * EASE_RATE, 1.0f);
  for (int g = 0; g < HMAP_CELLS; g += EASE_GROUP) {
    bool rest = true;
    for (int k = 0; k < EASE_GROUP; k++)
      if (!(std::fabs(hm_target_height[g + k] - hm_height[g + k]) < EASE_REST)) rest = false;
    if (rest) continue;
    for (int k = 0; k < EASE_GROUP; k++) hm_height[g + k] = approach(hm_height[g + k], hm_target_height[g + k], rate, dt);
  }
}

void reference_interpolate_terrain(float* out, float t) {
  float rate = std::min(t * EASE_RATE, 1.0f);
  // Unlike reference_ease_terrain there is no rest check, so cells closer than EASE_REST still
  // move; hm_height itself stays unchanged.
  for (int i = 0; i < HMAP_CELLS; i++) out[i] = approach(hm_height[i], hm_target_height[i], rate, t);
}

void reference_update_water(float dt) {
  const float accel = dt * WATER_ACCEL;
  const float transport = dt * WATER_TRANSPORT;
  const float damping = std::max(1.0f - dt * WATER_DAMPING, 0.0f);
  const float persistence = std::max(1.0f - dt * FOAM_DECAY, 0.0f);
  // b is clamped at 1, so centre stays at least 1/3; the three weights always sum to 1.
  const float b = std::min(dt, 1.0f);
  const float side = b * SMOOTH_SIDE;
  const float centre = 1.0f - 2.0f * b * SMOOTH_SIDE;

  // Smoothing reads only the copy, so every cell sees its neighbours' unsmoothed flows.
  memcpy(hm_water_prev, hm_water, sizeof(hm_water));

  // Smooth each flow along its own axis, from the copy.
  for (int z = 0; z < HMAP_SIZE; z++) {
    for (int x = 0; x < HMAP_SIZE; x++) {
      WaterCell& w = hm_water[hm_index(x, z)];
      w.flow_x = (hm_water_prev[hm_index(x - 1, z)].flow_x + hm_water_prev[hm_index(x + 1, z)].flow_x) * side +
                 hm_water_prev[hm_index(x, z)].flow_x * centre;
      w.flow_z = (hm_water_prev[hm_index(x, z - 1)].flow_z + hm_water_prev[hm_index(x, z + 1)].flow_z) * side +
                 hm_water_prev[hm_index(x, z)].flow_z * centre;
    }
  }

  // Accelerate the flows with the drop of the water surface; stop flows that
  // would push water out of a dry cell or up a dry slope.
  for (int z = 0; z < HMAP_SIZE; z++) {
    for (int x = 0; x < HMAP_SIZE; x++) {
      // flow_x of cell i is the flow between i and its +x neighbour ix (positive towards ix), and
      // likewise flow_z towards iz.
      int i = hm_index(x, z), ix = hm_index(x + 1, z), iz = hm_index(x, z + 1);
      WaterCell& c = hm_water[i];
      float h = hm_height[i];
      float w = c.depth;
      float s = w + h;

      float hx = hm_height[ix], wx = hm_water[ix].depth;
      // out_x is what could move to ix, limited by this cell's depth and by how far its surface
      // rises above ix's ground; back_x is the same from ix's side. A flow pointing where nothing
      // can move is zeroed.
      float out_x = clamp0(std::min(w, s - hx));
      float back_x = clamp0(std::min(wx, wx + hx - h));
      if ((c.flow_x >= 0.0f && out_x <= 0.0f) || (c.flow_x < 0.0f && back_x <= 0.0f)) {
        c.flow_x = 0.0f;
        c.foam += FOAM_BLOCKED;
      }
      float ax = (s - hx - wx) * accel;

      float hz = hm_height[iz], wz = hm_water[iz].depth;
      float out_z = clamp0(std::min(w, s - hz));
      float back_z = clamp0(std::min(wz, wz + hz - h));
      if ((c.flow_z >= 0.0f && out_z <= 0.0f) || (c.flow_z < 0.0f && back_z <= 0.0f)) {
        c.flow_z = 0.0f;
        c.foam += FOAM_BLOCKED;
      }
      float az = (s - hz - wz) * accel;

      c.flow_z = c.flow_z * damping + az;
      c.flow_x = c.flow_x * damping + ax;
      // Foam from blocked flows is scaled by persistence here along with older foam, and the
      // result is capped at 1.
      c.foam = std::min((az * az + ax * ax) * FOAM_GAIN + persistence * c.foam, 1.0f);
    }
  }

  // Depths are copied so that each cell gives only from its depth at the start of this pass, even
  // after neighbours earlier in the scan have poured water into it.
  for (int i = 0; i < HMAP_CELLS; i++) hm_water_depth[i] = hm_water[i].depth;

  // Move water along the flows; each cell gives at most what it had at the
  // start of this pass, so depths stay non-negative.
  for (int z = 0; z < HMAP_SIZE; z++) {
    for (int x = 0; x < HMAP_SIZE; x++) {
      int i = hm_index(x, z);
      float d = hm_water_depth[i];
      if (!(d > 0.0f)) continue;
      float s = hm_height[i] + d;
      int il = hm_index(x - 1, z), iu = hm_index(x, z - 1), ir = hm_index(x + 1, z), id = hm_index(x, z + 1);
      // Water leaving towards the left or up is the negated flow stored at that neighbour; only
      // positive outflows count, and none towards a cell whose ground is above this cell's
      // surface.
      float left = -hm_water[il].flow_x, up = -hm_water[iu].flow_z;
      float right = hm_water[i].flow_x, down = hm_water[i].flow_z;
      if (left < 0.0f || s < hm_height[il]) left = 0.0f;
      if (up < 0.0f || s < hm_height[iu]) up = 0.0f;
      if (right < 0.0f || s < hm_height[ir]) right = 0.0f;
      if (down < 0.0f || s < hm_height[id]) down = 0.0f;
      float total = left + up + right + down;
      float amount = total * transport;
      // A total of zero fails this test, so the division below never has a zero total.
      if (!(amount > MIN_TRANSPORT)) continue;
      amount = std::min(amount, d);
      // With depth 0.5, total 1 and transport 0.8, amount is cut to 0.5 and r = 0.5, so each
      // neighbour gets half of its outflow.
      float r = amount / total;
      hm_water[i].depth -= amount;
      hm_water[il].depth += r * left;
      hm_water[iu].depth += r * up;
      hm_water[ir].depth += r * right;
      hm_water[id].depth += r * down;
    }
  }
}

}  // namespace reference
