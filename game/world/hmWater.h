// Per-step life of the world: the land eases towards its target heights and
// the water flows over it.
#pragma once
#include "hmMap.h"

// Moves hm_height towards hm_target_height; dt in seconds.
void ease_terrain(float dt);
// One step of the height-field water model on hm_water.
void update_water(float dt);
// Land heights a fraction t of a step ahead, for drawing (HMAP_CELLS floats).
void interpolate_terrain(float* out, float t);

// Whether the water step may use its AVX2 row kernels (the default; only
// where the CPU has AVX2) or must use the plain ones. The results are the
// same bits either way. Returns whether the AVX2 kernels are now in use.
bool set_water_avx2(bool enabled);
