// The world generator: builds a complete world into the world arrays from the
// current rnd_state (two fractal rock layers, optional hills, plates and
// fault lines, droplet erosion, optional buildings, recentring).
#pragma once
#include <cstdint>

#include "hmMap.h"

constexpr int COLOR_RAMP_SIZE = 257;

// 257 colours from `from` (entry 0) to `to` (entry 256).
struct ColorRamp {
  Float4 entry[COLOR_RAMP_SIZE];
};
void make_color_ramp(ColorRamp& ramp, Float4 from, Float4 to);
// Colour at position p in entries, clamped to the ends, linear in between.
Float4 ramp_lookup(const ColorRamp& ramp, float p);

// Progress display: the generator reports through this hook; without one
// it reports nothing. fraction is in [0, 1], or -1 for none.
using ProgressHook = void (*)(const char* text, float fraction);
void set_progress_hook(ProgressHook hook);
// Calls the installed hook, if any.
void hm_progress(const char* text, float fraction);

// Called after every stage of the pipeline with its number and name
// ("noise_init", "rock1", "rock2", "hills", "plates", "faults", "erosion",
// "buildings", "recentred"); skipped stages are reported too. For tools.
constexpr int GEN_STAGE_COUNT = 9;
using StageHook = void (*)(int stage, const char* name);
void set_stage_hook(StageHook hook);

// Always true once it returns.
bool create_world();
void generate_heightmap();

// buffer: HMAP_CELLS floats, expected zeroed.
void fill_fractal(float* buffer, float amplitude, float roughness);
// ramp may be null (no colouring); alpha is a byte.
void add_rock_layer(const ColorRamp* ramp, int material, float min_ht, float max_ht, int alpha, float roughness);
void add_hills(int tile, float min_ht, float max_ht, float radius);
void add_plates(int tile, int warp_tile_factor, float min_ht, float max_ht, float warp, int octaves,
                float sharpness);
// heights: hm_height during generation, hm_target_height for missiles.
void stamp_fault(const ColorRamp* ramp, int material, float x, float z, float dir_x, float dir_z, float size,
                 float shift, int alpha, float* heights);
// The three arguments are raw rnd_next() values; changes hm_height and the layers.
void stamp_building(uint32_t x_draw, uint32_t z_draw, uint32_t template_draw);

struct HeightRange {
  float lowest, highest;
};
HeightRange height_range();
// Shifts hm_height so lowest and highest are symmetric about 0; returns half the range.
float recenter_heights();
