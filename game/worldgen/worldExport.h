// Writing the world arrays and previews of them to a folder.
#pragma once
#include <cstdint>

// The five raw arrays, exactly as in memory (little-endian, z outer):
// height.f32, target_height.f32, water.f32x4, layers.bin, surface.bin.
// On failure returns false and leaves a message in err.
bool export_raw_arrays(const char* dir, char* err, int err_size);
// height.png (16-bit grey, lowest to highest) and colour.png (surface colour
// with the overlay blended over it, opaque).
bool export_previews(const char* dir, char* err, int err_size);
// world.txt: seed, height range, total water volume and the final rnd_state.
bool export_summary(const char* dir, uint64_t seed, char* err, int err_size);
// Creates dir and its parents; false (with a message) if it cannot be made
// or is not a writable folder.
bool make_output_dir(const char* dir, char* err, int err_size);

// Total water volume of hm_water (sum of depths, in double).
double total_water();
