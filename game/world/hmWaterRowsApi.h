// What the water step hands its row kernels (hmWaterRows.h): plain pointers
// into rows, so that the kernels can be built for two instruction sets.
#pragma once

#include "hmMap.h"

constexpr int WATER_ROW = HMAP_SIZE;
constexpr int WATER_PAD = 8;  // padded rows hold x = -8 .. 263, wrapped
constexpr float WATER_FOAM_BLOCKED = 0.1f;
constexpr float WATER_FOAM_GAIN = 3.2f;
constexpr float WATER_MIN_TRANSPORT = 0.001f;

// Smoothing and acceleration of one row. A padded row holds WATER_PAD
// wrapped cells on either side: cell x is at WATER_PAD + x.
struct FlowRow {
  const float* height;       // padded, this row
  const float* height_down;  // the next row
  const float* depth;        // padded, previous depths of this row
  const float* depth_down;   // padded, of the next row
  const float* flow_x;       // padded, previous flow_x of this row
  const float* flow_z_up;    // previous flow_z of the rows above, here and below
  const float* flow_z;
  const float* flow_z_down;
  const float* foam;  // previous foam of this row
  float* out_flow_x;
  float* out_flow_z;
  float* out_foam;
  float* out_depth;  // the depth copy
  float accel, damping, persistence, side, centre;
};

// What each cell of a row sends along its outflows.
struct TransferRow {
  const float* height;  // padded, this row
  const float* height_up;
  const float* height_down;
  const float* flow_x;     // padded, new flow_x of this row
  const float* flow_z_up;  // new flow_z of the row above
  const float* flow_z;
  const float* depth;  // the depth copy of this row
  float* own;
  float* to_left;
  float* to_up;
  float* to_right;
  float* to_down;
  float transport;
};

// New depths of a row whose neighbours above and below do not wrap; cells 0
// and 255 read one float past the row on either side and must be redone.
struct SettleRow {
  const float* depth;
  const float* from_above;  // to_down of the row above
  const float* to_right;    // of this row
  const float* own;
  const float* to_left;
  const float* from_below;  // to_up of the row below
  float* out;
};

// One row of hm_water into separate arrays (each from cell 0), copied on
// the way into copy unless that is null.
struct SplitRow {
  const WaterCell* cells;
  WaterCell* copy;
  float* depth;
  float* flow_x;
  float* flow_z;
  float* foam;
};

// Separate arrays back into one row of hm_water.
struct MergeRow {
  const float* depth;
  const float* flow_x;
  const float* flow_z;
  const float* foam;
  WaterCell* cells;
};

struct WaterRowKernels {
  void (*flow_row)(const FlowRow&);
  void (*transfer_row)(const TransferRow&);
  void (*settle_inner_row)(const SettleRow&);
  void (*split_row)(const SplitRow&);
  void (*merge_row)(const MergeRow&);
};

// The AVX2 build of the kernels; only to be called where the CPU has AVX2.
extern const WaterRowKernels WATER_ROWS_AVX2;
