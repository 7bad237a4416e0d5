// The wrapped world beyond the terrain renderer's 256-cell window: one coarse
// grid, a vertex every HMF_STEP cells, reaching HMF_REACH steps out from the
// window on every side, with a hole where the window's own land lies. The
// grid moves with the window origin; its vertices read the land-plus-water
// height texture, and its pixels are shaded like the land (same textures,
// wrapped), fading into the sky before its outer edge.
//
// The hole leaves the window's outermost HMF_STEP cells covered twice: the
// grid lies a little lower there (HMF_LOWERING), under the window's land, so
// the two meshes meet without a crack however the coarse grid cuts the land.
#pragma once
#include <cstdint>

constexpr int HMF_STEP = 4;                      // cells per grid step
constexpr int HMF_WINDOW_STEPS = 256 / HMF_STEP; // the window, in steps
constexpr int HMF_REACH = 95;                    // steps beyond the window
constexpr int HMF_LINES = HMF_WINDOW_STEPS + 2 * HMF_REACH + 1;  // grid lines per side: 255
constexpr int HMF_VERTEX_COUNT = HMF_LINES * HMF_LINES;          // fits 16-bit indices
// Quads of the hole, in grid steps from the window origin: 1 .. 62 on both
// axes (cells 4 .. 252 of the window).
constexpr int HMF_HOLE_FIRST = 1;
constexpr int HMF_HOLE_END = HMF_WINDOW_STEPS - 1;  // exclusive
constexpr int HMF_HOLE_QUADS = (HMF_HOLE_END - HMF_HOLE_FIRST) * (HMF_HOLE_END - HMF_HOLE_FIRST);
constexpr int HMF_QUADS = (HMF_LINES - 1) * (HMF_LINES - 1) - HMF_HOLE_QUADS;
constexpr int HMF_INDEX_COUNT = HMF_QUADS * 6;
constexpr float HMF_LOWERING = 0.6f;  // under the window's land where both lie

// A grid vertex: its step (k, l) from the window origin, -HMF_REACH .. 64 + HMF_REACH.
struct FarVertex {
  int16_t k, l;
};
static_assert(sizeof(FarVertex) == 4);
// Its second, per-frame stream: surface (land plus water, lowered by
// HMF_LOWERING) and water depth.
struct FarSurface {
  float surface, water;
};
static_assert(sizeof(FarSurface) == 8);

// The index list is laid out block by block (HMF_BLOCK x HMF_BLOCK quads),
// so that each frame draws only the blocks in view.
constexpr int HMF_BLOCK = 16;
constexpr int HMF_BLOCKS_PER_SIDE = (HMF_LINES - 1 + HMF_BLOCK - 1) / HMF_BLOCK;  // 16
constexpr int HMF_BLOCK_COUNT = HMF_BLOCKS_PER_SIDE * HMF_BLOCKS_PER_SIDE;
struct FarBlock {
  int firstIndex, quads;  // its run of the index list
  int k0, l0, k1, l1;     // grid steps it spans, from the window origin
};

// The static grid and its index list (two triangles per quad outside the
// hole, wound like the window's land), with the blocks' runs; returns the
// number of indices.
void hmfFillFarVertices(FarVertex* out);
int hmfFillFarIndices(uint16_t* out, FarBlock* blocks);
// The blocks that may be in view of the view-projection (row vectors, depth
// 0..w) for the window origin (ox, oz) and land between minY and maxY: their
// numbers into out; returns the count. A block is left out only when all
// corners of its box lie outside one plane of the view.
struct D3DMatrix;
int hmfVisibleBlocks(const FarBlock* blocks, const D3DMatrix& viewProj, int ox, int oz, float minY, float maxY,
                     int* out);

// Whether the draw includes the grid (on; benchmarks compare without it).
extern bool hmf_enabled;

// The per-frame stream for the window origin (ox, oz) from the map-indexed
// land heights and water depths of the frame; the lowest and highest surface
// written go to *minY and *maxY.
void hmfFillFarSurface(int ox, int oz, const float* land, const float* water, FarSurface* out, float* minY,
                       float* maxY);

// Resources: the shader "land.sh" with FAR, the declaration and the buffers.
// Fatal when one cannot be made.
void initHmFarLand();
void shutdownHmFarLand();
// Per frame, before the scene target is bound: the second stream for the
// window origin (ox, oz) from the frame's interpolated land and water.
void prepareHmFarLand(int ox, int oz, const float* land, const float* water);
// Draws the grid around the window whose origin is (ox, oz), with the land's
// textures and constants already set.
void drawHmFarLand(int ox, int oz);
