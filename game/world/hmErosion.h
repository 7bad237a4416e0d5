// Droplet erosion: rain droplets run downhill over hm_height one after
// another, picking up material where fast and steep, dropping it where they
// slow down or climb, and tinting deposits with the colour they carry.
#pragma once
#include <cstdint>

struct ErosionParams {
  float capacity;     // sediment capacity factor
  float evaporation;  // fraction of water lost per step
  float erosion;      // fraction of the free capacity taken per step
  float deposition;   // fraction of the excess sediment dropped per step
  float inertia;      // weight of the previous direction against the slope
  float min_slope;    // lower bound of the height drop used for capacity
  float gravity;      // speed gain per unit of height drop
  float color_rate;   // how fast deposits take the carried colour
  float color[4];     // R, G, B, A mixed into eroded material; A is the weight
};
static_assert(sizeof(ErosionParams) == 12 * sizeof(float));

// The set used by the generator and the developer erosion key.
constexpr ErosionParams DEFAULT_EROSION_PARAMS = {0.1f, 0.001f, 0.9f, 0.9f, 0.1f, 0.05f, 20.0f, 2.0f,
                                                  {1.0f, 0.8f, 0.4f, 0.2f}};
constexpr uint32_t EROSION_DROPLETS = 92160;
constexpr uint32_t EROSION_MAX_STEPS = 1024;

struct ErosionStats {
  uint32_t count;
  uint64_t total_steps;
  uint64_t paths_cut;
  uint64_t random_directions;
  double seconds;
};

// Runs count droplets (drawing from rnd_state), logs the two statistics lines
// and returns the figures.
ErosionStats erode_droplets(uint32_t count, const ErosionParams& params);

// Whether erode_droplets applies the surface colours on a worker thread
// beside the droplets (the default on machines with more than one core) or
// in place. The results are the same bits either way.
void set_erosion_color_worker(bool enabled);
