// Plain versions of the world kernels that the optimised code must match.
#pragma once
#include <cstdint>

#include "hmErosion.h"

namespace reference {
ErosionStats reference_erode_droplets(uint32_t count, const ErosionParams& p);
void reference_ease_terrain(float dt);
void reference_update_water(float dt);
void reference_interpolate_terrain(float* out, float t);
}  // namespace reference
