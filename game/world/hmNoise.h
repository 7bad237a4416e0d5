// Noise functions of the world generator: 1D gradient noise, tileable 2D
// gradient noise, their fractal sums and a tileable cellular noise. They all
// read two tables rebuilt from rnd_state by noise_init at the start of every
// world (and used by fault and building stamps during play).
#pragma once
#include <cstdint>

constexpr int NOISE_PERM_SIZE = 512;    // 0..255 a permutation, 256..511 a repeat
constexpr int NOISE_POINT_COUNT = 256;  // feature points, x and y in [0, 1)

extern uint8_t noise_perm[NOISE_PERM_SIZE];
extern float noise_points[NOISE_POINT_COUNT * 2];
extern const float noise_grad2[8][2];

// Rebuilds both tables: four shuffle passes (1024 byte draws), then 512 uniform draws.
void noise_init();

float noise1(float x);
float fractal1(float x, int octaves, float gain);
// tile is a power of two 1..256; the noise repeats every tile units.
float noise2(int tile, float x, float y);
float fractal2(int tile, int octaves, float x, float y, float gain);
// fractal2 at four points at once; lane i is exactly fractal2(tile, octaves, x[i], y[i], gain).
void fractal2_x4(int tile, int octaves, const float x[4], const float y[4], float gain, float out[4]);

// One feature point seen from a sample position.
struct CellPoint {
  float dx, dy;  // offset from the sample to the point
  uint32_t id;   // ((cell y & mask) << 16) | (cell x & mask)
};
struct CellNearest {
  float dist2[4];      // squared distances, ascending
  CellPoint point[4];  // the matching points
};
constexpr float NOISE_FAR = 3.4028235e38f;

// The nine feature points of the 3 x 3 cells around (x, y), rows outer.
void cell_neighbours(int log2_tile, float x, float y, CellPoint out[9]);
// The four nearest of those nine; equal distances keep visiting order.
void cell_nearest(int log2_tile, float x, float y, CellNearest& out);
// A byte value for a feature point, to index a table of 256.
uint8_t cell_hash(uint32_t id);
