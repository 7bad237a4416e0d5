// Easing of the land towards its target heights and the height-field water.
#include "hmWater.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float EASE_RATE = 0.2f;
constexpr float EASE_REST = 0.001f;  // groups whose differences are all below this are at rest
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
  float d = target - h;
  float ad = std::fabs(d);
  float move = ad * rate + step;
  if (move >= ad) return target;
  return d > 0.0f ? h + move : h - move;
}

inline float clamp0(float v) { return std::max(v, 0.0f); }

}  // namespace

void ease_terrain(float dt) {
  float rate = std::min(dt * EASE_RATE, 1.0f);
  for (int g = 0; g < HMAP_CELLS; g += EASE_GROUP) {
    bool rest = true;
    for (int k = 0; k < EASE_GROUP; k++)
      if (!(std::fabs(hm_target_height[g + k] - hm_height[g + k]) < EASE_REST)) rest = false;
    if (rest) continue;
    for (int k = 0; k < EASE_GROUP; k++) hm_height[g + k] = approach(hm_height[g + k], hm_target_height[g + k], rate, dt);
  }
}

void interpolate_terrain(float* out, float t) {
  float rate = std::min(t * EASE_RATE, 1.0f);
  for (int i = 0; i < HMAP_CELLS; i++) out[i] = approach(hm_height[i], hm_target_height[i], rate, t);
}

void update_water(float dt) {
  const float accel = dt * WATER_ACCEL;
  const float transport = dt * WATER_TRANSPORT;
  const float damping = std::max(1.0f - dt * WATER_DAMPING, 0.0f);
  const float persistence = std::max(1.0f - dt * FOAM_DECAY, 0.0f);
  const float b = std::min(dt, 1.0f);
  const float side = b * SMOOTH_SIDE;
  const float centre = 1.0f - 2.0f * b * SMOOTH_SIDE;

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
      int i = hm_index(x, z), ix = hm_index(x + 1, z), iz = hm_index(x, z + 1);
      WaterCell& c = hm_water[i];
      float h = hm_height[i];
      float w = c.depth;
      float s = w + h;

      float hx = hm_height[ix], wx = hm_water[ix].depth;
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
      c.foam = std::min((az * az + ax * ax) * FOAM_GAIN + persistence * c.foam, 1.0f);
    }
  }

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
      float left = -hm_water[il].flow_x, up = -hm_water[iu].flow_z;
      float right = hm_water[i].flow_x, down = hm_water[i].flow_z;
      if (left < 0.0f || s < hm_height[il]) left = 0.0f;
      if (up < 0.0f || s < hm_height[iu]) up = 0.0f;
      if (right < 0.0f || s < hm_height[ir]) right = 0.0f;
      if (down < 0.0f || s < hm_height[id]) down = 0.0f;
      float total = left + up + right + down;
      float amount = total * transport;
      if (!(amount > MIN_TRANSPORT)) continue;
      amount = std::min(amount, d);
      float r = amount / total;
      hm_water[i].depth -= amount;
      hm_water[il].depth += r * left;
      hm_water[iu].depth += r * up;
      hm_water[ir].depth += r * right;
      hm_water[id].depth += r * down;
    }
  }
}
