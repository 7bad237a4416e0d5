// The world: one wrapping 256 x 256 heightmap held in fixed global arrays.
//
// Every per-cell array is row-major with the row z outermost:
// index = (z & 255) * 256 + (x & 255). Every cell index wraps (a torus),
// so neighbour reads never clamp and never leave the arrays.
#pragma once
#include <emmintrin.h>

#include <cstdint>

#include "hmMath.h"

constexpr int HMAP_SIZE = 256;
constexpr int HMAP_MASK = HMAP_SIZE - 1;
constexpr int HMAP_SHIFT = 8;  // log2(HMAP_SIZE)
constexpr int HMAP_CELLS = HMAP_SIZE * HMAP_SIZE;

// Wrapped element index of cell (x, z).
inline int hm_index(int x, int z) { return ((z & HMAP_MASK) << HMAP_SHIFT) | (x & HMAP_MASK); }

struct WaterCell {
  float depth;   // water above the land, >= 0 after every water update
  float flow_x;  // flow through the face towards x + 1 (signed)
  float flow_z;  // flow through the face towards z + 1 (signed)
  float foam;    // 0..1
};
static_assert(sizeof(WaterCell) == 16);

struct SurfaceCell {
  uint32_t color;    // base colour 0xAARRGGBB
  uint32_t overlay;  // colour laid over the base (scorch marks); 0 = none
  uint32_t classes;  // bits 0-3 surface material, bits 4-7 overlay class, rest untouched
};
static_assert(sizeof(SurfaceCell) == 12);

constexpr uint32_t SURFACE_DEFAULT_COLOR = 0xFF808080u;
constexpr uint32_t SURFACE_DEFAULT_CLASSES = 1;
constexpr uint32_t SURFACE_CLASS_MASK = 0x0Fu;
constexpr uint32_t OVERLAY_CLASS_MASK = 0xF0u;
constexpr uint32_t OVERLAY_CLASS_SHIFT = 4;
constexpr uint32_t OVERLAY_CLASS_KEEP = 1;    // survives deposition by erosion
constexpr uint32_t OVERLAY_CLASS_SCORCH = 2;  // written by fireballs

inline uint32_t overlay_class(uint32_t classes) { return (classes & OVERLAY_CLASS_MASK) >> OVERLAY_CLASS_SHIFT; }
inline uint32_t with_overlay_class(uint32_t classes, uint32_t cls) {
  return (classes & ~OVERLAY_CLASS_MASK) | ((cls << OVERLAY_CLASS_SHIFT) & OVERLAY_CLASS_MASK);
}

constexpr int LAYER_COUNT = 8;
constexpr uint32_t LAYER_MAX_THICKNESS = 65535;  // hundredths; thicknesses saturate here

// The material stack under one cell, top layer first.
struct LayerColumn {
  uint32_t types;                    // eight 4-bit material types, bits 0-3 = top layer
  uint16_t thickness[LAYER_COUNT];   // hundredths of a height unit; 0 ends the stack
  uint16_t state;                    // bits 0-2 are change flags, cleared on change; 3-15 untouched
  uint16_t snow;                     // hundredths of snow on top (not one of the eight layers)
};
static_assert(sizeof(LayerColumn) == 24);

enum LayerType : int {
  LT_NONE = -1,
  LT_ROCK = 1,        // what the generator's rock layers and faults are made of
  LT_BUILDING = 2,    // building bodies
  LT_FOUNDATION = 4,  // fill under buildings
  LT_SNOW = 16,       // the snow kept in LayerColumn::snow
};

// The world arrays: process-wide, fixed, never reallocated.
extern float hm_height[HMAP_CELLS];
extern float hm_target_height[HMAP_CELLS];
extern WaterCell hm_water[HMAP_CELLS];
extern WaterCell hm_water_prev[HMAP_CELLS];
extern float hm_water_depth[HMAP_CELLS];
extern LayerColumn hm_layers[HMAP_CELLS];
extern SurfaceCell hm_surface[HMAP_CELLS];

// Half the height range of the current world as (0, half, 0, 1), set by the
// generator for the terrain renderer's height-range constant.
extern Float4 hm_height_range_const;

// Colour conversion used by every blend of a SurfaceCell colour:
// unpack to R, G, B, A = byte / 255; pack clamps to [0, 1], scales by 255,
// rounds to nearest (even on ties) and saturates. Inline: they run per cell.
struct ByteToUnitTable {
  float v[256];
  constexpr ByteToUnitTable() : v() {
    for (int i = 0; i < 256; i++) v[i] = (float)i / 255.0f;
  }
};
inline constexpr ByteToUnitTable BYTE_TO_UNIT;

inline Float4 unpack_color(uint32_t argb) {
  return {BYTE_TO_UNIT.v[(argb >> 16) & 255], BYTE_TO_UNIT.v[(argb >> 8) & 255], BYTE_TO_UNIT.v[argb & 255],
          BYTE_TO_UNIT.v[argb >> 24]};
}

inline uint32_t pack_color(Float4 rgba) {
  // max first so that NaN becomes 0; the SSE conversion rounds to nearest even.
  __m128 v = _mm_loadu_ps(&rgba.x);
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  __m128i i = _mm_cvtps_epi32(_mm_mul_ps(v, _mm_set1_ps(255.0f)));
  i = _mm_shuffle_epi32(i, _MM_SHUFFLE(3, 0, 1, 2));  // (R, G, B, A) -> (B, G, R, A) in memory order
  i = _mm_packs_epi32(i, i);
  i = _mm_packus_epi16(i, i);
  return (uint32_t)_mm_cvtsi128_si32(i);
}

// Layer column operations; amounts in hundredths of a height unit.
void add_material(LayerColumn& column, int type, uint32_t amount);
void remove_material(LayerColumn& column, uint32_t amount);

// Highest land (or land + water) surface over the square of half size
// half_size around (x, z), minus y.
float max_height_in_square(float x, float y, float z, float half_size, bool with_water);

// The cleared world: zero heights and layers, grey surfaces of class 1, no water.
void clear_world();
// Adds amount to the water depth of every cell.
void add_water_everywhere(float amount);
// Exchanges the contents of hm_height and hm_target_height (after a developer
// erosion the land then eases from its old shape into the eroded one).
void exchange_height_and_target();
