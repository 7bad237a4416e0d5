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

// A run writes into a new folder beside its target (TARGET.new-XXXXXX) and
// moves it into place only when everything is written, so a run that fails
// part way (disk full, file size limit) leaves the previous world whole.
// begin: checks the target (an existing one must be a writable folder),
// creates its parents and the new folder, whose path goes to staging.
bool begin_output(const char* target, char* staging, int staging_size, char* err, int err_size);
// Puts the finished folder in the target's place. The previous world is
// removed, unless it held files of other programs: then it is kept as
// TARGET.old-XXXXXX, which kept (when not null) receives ("" otherwise).
bool finish_output(const char* staging, const char* target, char* kept, int kept_size, char* err, int err_size);
// Removes the new folder of a failed run.
void discard_output(const char* staging);

// Total water volume of hm_water (sum of depths, in double).
double total_water();
