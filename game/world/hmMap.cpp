// The world arrays, colour conversion, layer columns and height queries.
#include "hmMap.h"

#include <algorithm>
#include <cstring>

// Defines the world arrays and the edits and queries on them. add_material and remove_material
// treat each LayerColumn as a top-first stack of typed thicknesses with snow above it, and clear
// change bits in state when they alter it. max_height_in_square reads hm_height, plus water depth
// if asked, through wrapped indexing. The last three functions each sweep whole arrays.
float hm_height[HMAP_CELLS];
float hm_target_height[HMAP_CELLS];
WaterCell hm_water[HMAP_CELLS];
WaterCell hm_water_prev[HMAP_CELLS];
float hm_water_depth[HMAP_CELLS];
LayerColumn hm_layers[HMAP_CELLS];
SurfaceCell hm_surface[HMAP_CELLS];
Float4 hm_height_range_const = {0.0f, 0.0f, 0.0f, 1.0f};

namespace {

constexpr uint16_t STATE_CHANGED = 0x7;      // bits 0-2: cleared on any change
constexpr uint16_t STATE_SNOW_CHANGED = 0x4;  // bit 2: also cleared when only snow changes
// Cleared by remove_material once snow alone cannot absorb the removal and the layers are reached.
constexpr uint16_t STATE_LAYERS_CHANGED = 0x3;

}  // namespace

// A new type on a non-empty top pushes a layer: thicknesses shift down, the eighth is dropped, and
// types shift left four bits, so the oldest type leaves the word. The same type, or an empty
// column, grows the top instead; both cases saturate at LAYER_MAX_THICKNESS, and every addition
// discards snow. Example: rock 150 with types 0x1, add type 2 with 30, gives thicknesses 30, 150
// and types 0x12.
void add_material(LayerColumn& column, int type, uint32_t amount) {
  if (amount == 0) return;
  column.state &= (uint16_t)~STATE_CHANGED;
  column.snow = 0;
  uint32_t t = (uint32_t)type & 15u;
  if ((column.types & 15u) != t && column.thickness[0] != 0) {
    for (int k = LAYER_COUNT - 1; k > 0; k--) column.thickness[k] = column.thickness[k - 1];
    column.thickness[0] = (uint16_t)std::min(amount, LAYER_MAX_THICKNESS);
    column.types = (column.types << 4) | t;
  } else {
    if (column.thickness[0] == 0) column.types = t;
    uint64_t sum = (uint64_t)column.thickness[0] + amount;
    column.thickness[0] = (uint16_t)std::min<uint64_t>(sum, LAYER_MAX_THICKNESS);
  }
}

// Snow is taken first, then layers top first. A layer removed completely, an exact match included,
// is popped: thicknesses shift up and types shift right. Example: snow 20, layers 50 and 100,
// remove 100: snow goes, 80 remains, the 50 pops, and 30 leaves 70.
void remove_material(LayerColumn& column, uint32_t amount) {
  if (amount == 0) return;
  column.state &= (uint16_t)~STATE_SNOW_CHANGED;
  if (column.snow > 0) {
    if (column.snow >= amount) {
      column.snow = (uint16_t)(column.snow - amount);
      return;
    }
    amount -= column.snow;
    column.snow = 0;
  }
  column.state &= (uint16_t)~STATE_LAYERS_CHANGED;
  while (amount > 0 && column.thickness[0] > 0) {
    if (amount < column.thickness[0]) {
      column.thickness[0] = (uint16_t)(column.thickness[0] - amount);
      return;
    }
    amount -= column.thickness[0];
    for (int k = 0; k < LAYER_COUNT - 1; k++) column.thickness[k] = column.thickness[k + 1];
    column.thickness[LAYER_COUNT - 1] = 0;
    column.types >>= 4;
  }
  // Whatever is left when the column is empty is dropped.
}

namespace {

inline float surface_at(int x, int z, bool with_water) {
  int i = hm_index(x, z);
  return with_water ? hm_height[i] + hm_water[i].depth : hm_height[i];
}

inline float bilinear_at(int x, int z, float fx, float fz, bool with_water) {
  float q00 = surface_at(x, z, with_water), q10 = surface_at(x + 1, z, with_water);
  float q01 = surface_at(x, z + 1, with_water), q11 = surface_at(x + 1, z + 1, with_water);
  return ((1.0f - fx) * q00 + fx * q10) * (1.0f - fz) + ((1.0f - fx) * q01 + fx * q11) * fz;
}

}  // namespace

// A bilinear patch peaks over a rectangle at a corner. So the exact maximum lies among the
// square's corners, its edge crossings with grid lines and the grid points inside, which are the
// samples taken below. Example: x 10.5, half_size 1 spans 9.5 to 11.5, with crossings at columns
// 10 and 11.
float max_height_in_square(float x, float y, float z, float half_size, bool with_water) {
  float xa = x - half_size, xb = x + half_size, za = z - half_size, zb = z + half_size;
  int x0 = floor_to_int(xa), x1 = floor_to_int(xb), z0 = floor_to_int(za), z1 = floor_to_int(zb);
  float fx0 = xa - (float)x0, fx1 = xb - (float)x1, fz0 = za - (float)z0, fz1 = zb - (float)z1;

  float best = -3.4028235e38f;
  best = std::max(best, bilinear_at(x0, z0, fx0, fz0, with_water));
  best = std::max(best, bilinear_at(x1, z0, fx1, fz0, with_water));
  best = std::max(best, bilinear_at(x0, z1, fx0, fz1, with_water));
  best = std::max(best, bilinear_at(x1, z1, fx1, fz1, with_water));

  // Top and bottom edges: interpolate in z between the edge row and the next.
  for (int c = x0 + 1; c <= x1; c++) {
    best = std::max(best, surface_at(c, z0, with_water) * (1.0f - fz0) + surface_at(c, z0 + 1, with_water) * fz0);
    best = std::max(best, surface_at(c, z1, with_water) * (1.0f - fz1) + surface_at(c, z1 + 1, with_water) * fz1);
  }
  // Left and right edges: interpolate in x.
  for (int r = z0 + 1; r <= z1; r++) {
    best = std::max(best, surface_at(x0, r, with_water) * (1.0f - fx0) + surface_at(x0 + 1, r, with_water) * fx0);
    best = std::max(best, surface_at(x1, r, with_water) * (1.0f - fx1) + surface_at(x1 + 1, r, with_water) * fx1);
  }
  for (int r = z0 + 1; r <= z1; r++)
    for (int c = x0 + 1; c <= x1; c++) best = std::max(best, surface_at(c, r, with_water));
  return best - y;
}

void clear_world() {
  memset(hm_height, 0, sizeof(hm_height));
  memset(hm_target_height, 0, sizeof(hm_target_height));
  memset(hm_layers, 0, sizeof(hm_layers));
  memset(hm_water, 0, sizeof(hm_water));
  for (SurfaceCell& s : hm_surface) s = {SURFACE_DEFAULT_COLOR, 0, SURFACE_DEFAULT_CLASSES};
}

void add_water_everywhere(float amount) {
  for (WaterCell& w : hm_water) w.depth += amount;
}

void exchange_height_and_target() {
  for (int i = 0; i < HMAP_CELLS; i++) std::swap(hm_height[i], hm_target_height[i]);
}
