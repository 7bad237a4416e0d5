// The terrain and water renderer.
//
// The whole wrapping map is drawn as a 256 x 256 window of cells whose centre
// follows the camera, so the world repeats endlessly. The 64 x 64 cells at
// the centre of the window are drawn four times finer by instanced 5 x 5
// patches, the rest by one large indexed mesh. Heights, colours, normals and
// an aperture map live in textures refreshed from the world arrays after
// every simulation step. The water is a second full-window mesh whose index
// list holds only the wet quads; it is textured through two pairs of
// coordinates carried along by the water flow and renewed in turn.
//
// The CPU work (index lists, per-frame vertices, the wet-quad list and the
// flow advance) is split into functions over plain memory so that tests and
// benchmarks run it without a device.
#pragma once
#include <cstdint>

#include "world/hmMap.h"

// ---------------------------------------------------------------------------
// Operations of the game (state in hmRender.cpp).

// Creates every resource; fatal when one cannot be made.
void initHmRender();
// Releases everything initHmRender made; safe when nothing exists.
void shutdownHmRender();
// The next frame refreshes the textures from the world arrays, every texel
// (after a new world, an erosion or a device reset).
void markHmRenderUpload();
// One simulation step of dt seconds: carries the water's texture coordinates
// along the flow, renews one pair every 20 steps, and has the next frame
// refresh the textures where the world changed.
void advanceHmRender(float dt);
// Per frame, before the scene target is bound; t is seconds since the step.
void prepareHmRender(float t);
// Per frame, with the scene target bound, after the sky.
void drawHmRender(float t);
// The two halves of drawHmRender, for a frame that draws the sky between the
// land and the water: the centre patches and the outer land, then the water
// blended over whatever lies below.
void drawHmRenderLand(float t);
void drawHmRenderWater(float t);

// The camera position of the frame (published by the frame composition
// before prepareHmRender; the flow renewal uses the last one given).
void setHmRenderCamera(float x, float y, float z);
// The sky lighting constants: pixel registers 0..10 as 11 vectors of four
// floats (sun direction and sun constant, then the ten sky colours). Until
// called, the start sun and the default sky colours are used.
void setHmRenderLighting(const float* vectors11);
// Or a source the draw asks each frame for the 11 vectors (null: the last
// ones set).
void setHmRenderLightingSource(const float* (*source)());

// The renderer's textures, for tests and diagnostics.
enum HmRenderTextureId { HMR_TEX_APERTURE, HMR_TEX_NORMAL, HMR_TEX_COLOR, HMR_TEX_HEIGHT };
struct TextureEntry;
TextureEntry* hmRenderTexture(HmRenderTextureId id);

// ---------------------------------------------------------------------------
// Layout constants.

constexpr int HMR_WINDOW = HMAP_SIZE;           // window cells per side
constexpr int HMR_WINDOW_HALF = HMAP_SIZE / 2;  // camera cell sits near (128, 128)
constexpr int HMR_VERTEX_COUNT = HMR_WINDOW * HMR_WINDOW;
constexpr int HMR_QUADS_PER_SIDE = HMR_WINDOW - 1;
constexpr int HMR_CENTER_FIRST = 95;  // first window row / column of the fine block
constexpr int HMR_CENTER_CELLS = 64;
constexpr int HMR_CENTER_END = HMR_CENTER_FIRST + HMR_CENTER_CELLS;  // 159, exclusive
constexpr int HMR_INSTANCE_COUNT = HMR_CENTER_CELLS * HMR_CENTER_CELLS;
constexpr int HMR_LAND_QUADS = HMR_QUADS_PER_SIDE * HMR_QUADS_PER_SIDE - HMR_INSTANCE_COUNT;
constexpr int HMR_LAND_INDEX_COUNT = HMR_LAND_QUADS * 6;  // 365574
constexpr int HMR_WATER_INDEX_COUNT = HMR_QUADS_PER_SIDE * HMR_QUADS_PER_SIDE * 6;  // 390150
constexpr int HMR_PATCH_SIDE = 5;
constexpr int HMR_PATCH_VERTEX_COUNT = HMR_PATCH_SIDE * HMR_PATCH_SIDE;
constexpr int HMR_PATCH_TRIANGLES = 32;
constexpr int HMR_PATCH_INDEX_COUNT = HMR_PATCH_TRIANGLES * 3;
constexpr int HMR_UPLOAD_BATCH = 4096;  // points per upload draw
constexpr int HMR_FLOW_PERIOD = 40;     // steps a flow coordinate pair lives
constexpr int HMR_FLOW_HALF_PERIOD = 20;
constexpr float HMR_WET_DEPTH = 0.1f;   // deeper water than this counts as wet
constexpr float HMR_STEPS_PER_SECOND = 20.0f;

// Vertex records, laid out as the vertex declarations read them.
struct LandVertex {
  int16_t x, z;  // unwrapped cell position
  float height;
};
struct PatchVertex {
  float u, v;  // position inside the cell
};
struct PatchInstance {
  int16_t x, z;     // unwrapped cell position
  float height[4];  // corners (x, z), (x + 1, z), (x, z + 1), (x + 1, z + 1)
};
struct WaterVertex {
  int16_t x, z;
  float surface;
  float flow[4];  // two flow coordinate pairs (s1, t1, s2, t2)
  float foam;
};
// Second stream of the water draw, per vertex: what the shading needs to
// tell deep water from a thin sheet and from land (the interpolated depth and
// land height of the vertex's cell).
struct WaterShading {
  float depth;
  float land;
};
struct UploadPoint {
  int16_t x, z;
  uint32_t value;  // ARGB colour, or the bits of a float height
};
static_assert(sizeof(LandVertex) == 8);
static_assert(sizeof(PatchVertex) == 8);
static_assert(sizeof(PatchInstance) == 20);
static_assert(sizeof(WaterVertex) == 28);
static_assert(sizeof(UploadPoint) == 8);
static_assert(sizeof(WaterShading) == 8);

// The quads of one window row that may be in view: columns first..last
// (empty when first > last).
struct HmrRowSpan {
  int16_t first, last;
};

// CPU-side state of the one renderer: fixed, never reallocated.
struct HmRenderCpu {
  Float4 flow[2][HMAP_CELLS];   // flow coordinate arrays A and B, world-indexed
  int flowCurrent;              // which of the two is current
  int flowCounter;              // steps 0..39
  float landHeight[HMAP_CELLS]; // interpolated land, refilled every frame
  float waterDepth[HMAP_CELLS]; // interpolated depth, refilled every frame
  float waterFoam[HMAP_CELLS];  // interpolated foam, refilled every frame
  uint8_t wet[HMAP_CELLS];      // cell wet (depth > 0.1) in the previous or the current step
  int wetQuads;                 // quads in the current water index list
  bool uploadPending;           // the textures are refreshed at the next frame
  bool uploadAll;               // ... every texel (else only cells that changed)
  // What the height, colour and overlay textures hold, so that a step's
  // refresh draws only the cells that changed.
  uint32_t uploadedHeight[HMAP_CELLS];  // bits of land + water height
  uint32_t uploadedColor[HMAP_CELLS];
  uint32_t uploadedOverlay[HMAP_CELLS];
  float cameraX, cameraY, cameraZ;
  // Lowest and highest land height and water surface of each window row of
  // vertices, refilled with the vertices; bound the rows for the view test.
  float landRowMin[HMR_WINDOW], landRowMax[HMR_WINDOW];
  float waterRowMin[HMR_WINDOW], waterRowMax[HMR_WINDOW];
  HmrRowSpan landSpans[HMR_QUADS_PER_SIDE], waterSpans[HMR_QUADS_PER_SIDE];
  int instanceCount;      // centre patches in view, written to the instance buffer
  int nearInstanceCount;      // ... of them the first, in the nearest HMR_NEAR_RINGS rings
  int unfoldedInstanceCount;  // ... of them the first, in the nearest HMR_UNFOLDED_RINGS rings
};
extern HmRenderCpu hm_render_cpu;

// ---------------------------------------------------------------------------
// CPU work, usable without a device.

// The fixed land index list; returns the number written (HMR_LAND_INDEX_COUNT).
int hmrFillLandIndices(uint16_t* out);
// The 5 x 5 patch and its 32 triangles.
void hmrFillPatchVertices(PatchVertex* out);
int hmrFillPatchIndices(uint16_t* out);
// Window origin: the world cell of window cell (0, 0) for a camera at (x, z).
void hmrWindowOrigin(float cameraX, float cameraZ, int* ox, int* oz);
// Both flow arrays (x, z, z, x), index and counter 0.
void hmrInitFlow();
// One flow advance of dt seconds (also blends hm_water's foam along the
// flow and renews a pair at counter 20 and 40); renewal centres on the camera.
void hmrAdvanceFlow(float dt, float cameraX, float cameraZ);
// Renews pair 0 (s1, t1) or 1 (s2, t2) of the current array; draws three
// values from the world's random generator.
void hmrRenewFlowPair(int pair, float cameraX, float cameraZ);
// The fraction of a step t seconds after it, for blending the previous and
// the current water: 20 t held to 0..1. A frame drawn late (the main loop
// forces one after too many catch-up steps) shows the current water rather
// than extrapolating past it, which would lift rising cells above any water
// there is and push falling ones below the land.
float hmrStepFraction(float t);
// The second pair's weight in the water shader at counter c and t seconds.
float hmrWaterWeight(int counter, float t);
// Interpolated land heights, water depths and foam t seconds after the
// step, and the wet flags of the cells; every per-frame fill below reads them.
void hmrInterpolate(float t);
// Per-frame vertex data in window order from the interpolated arrays.
void hmrFillInstances(int ox, int oz, PatchInstance* out);
void hmrFillLandVertices(int ox, int oz, LandVertex* out);
// alpha: fraction of a step (20 t).
void hmrFillWaterVertices(int ox, int oz, float alpha, WaterVertex* out);
// The water's second stream in window order from the interpolated arrays.
void hmrFillWaterShading(int ox, int oz, WaterShading* out);
// The wet quads of the window from the wet flags of hmrInterpolate; returns
// their count (indices = 6 x count).
// With spans, only the quads of each row's span.
int hmrFillWaterIndices(int ox, int oz, uint16_t* out, const HmrRowSpan* spans = nullptr);

// The view test. Planes of the view frustum (left, right, bottom, top, near;
// inside where a x + b y + c z + d >= 0) from a row-vector view-projection
// matrix with clip depth 0..1.
constexpr int HMR_FRUSTUM_PLANES = 5;
void hmrFrustumPlanes(const float viewProj[4][4], float planes[HMR_FRUSTUM_PLANES][4]);
// For each window row of quads, the columns whose cell box (the row's
// height range between rowMin and rowMax of its two vertex rows) meets every
// plane's inside, widened by one column on each side. Conservative: a quad
// left out lies wholly outside the view.
void hmrVisibleSpans(const float planes[HMR_FRUSTUM_PLANES][4], int ox, int oz, const float* rowMin,
                     const float* rowMax, HmrRowSpan* out);
// Index ranges of the fixed land list covering the quads in the spans, in
// the list's order, adjacent ranges merged: start and count in indices.
// Returns the number of ranges (at most 2 * HMR_QUADS_PER_SIDE).
constexpr int HMR_MAX_LAND_RANGES = 2 * HMR_QUADS_PER_SIDE;
int hmrLandRanges(const HmrRowSpan* spans, int* start, int* count);
// The same ranges row by row from the camera's row out (127, 128, 126, ...),
// for drawing near land first.
int hmrLandRangesNearFirst(const HmrRowSpan* spans, int* start, int* count);
// The square ring of centre cell (row, col) of the window around the
// camera's window vertex (HMR_WINDOW_HALF, HMR_WINDOW_HALF): 0 for the four
// cells around it. The camera lies within half a cell of that vertex, so
// every point of a cell of ring k is at least k - 0.5 cells from it.
int hmrPatchRing(int row, int col);
// The rings whose patches get the finest detail octave, which fades out by
// 14 cells from the camera: farther rings are at least 14.5 cells away.
constexpr int HMR_NEAR_RINGS = 15;
// The rings whose patches keep their full 4 x 4 grid; farther ones fold it
// to 2 x 2 in the vertex stage (a patch there is a few pixels tall).
constexpr int HMR_UNFOLDED_RINGS = 24;
// The rings of outer land quads that get the fine detail octave, which
// fades out by 40 cells from the camera: farther rings are at least 40.5
// cells away.
constexpr int HMR_FINE_RINGS = 41;
// Parts of each row's span: the quads of rings below `rings` (inside), the
// columns left of those (the whole span in rows wholly outside them) and the
// columns right of them. An empty span has first > last.
void hmrSplitSpans(const HmrRowSpan* spans, int rings, HmrRowSpan* inside, HmrRowSpan* left, HmrRowSpan* right);
// Centre instances of the cells in the spans, ring by ring from the camera
// out; returns how many were written (null spans: all of them) and, with
// nearCount and unfoldedCount, how many of them lie in the first
// HMR_NEAR_RINGS and HMR_UNFOLDED_RINGS rings.
int hmrFillVisibleInstances(int ox, int oz, const HmrRowSpan* spans, PatchInstance* out,
                            int* nearCount = nullptr, int* unfoldedCount = nullptr);
// The points of one refresh pass, gathered from cell *cursor on (advanced)
// up to max points: every cell when all is set, else the cells whose value
// differs from what the texture holds; the record of what it holds is
// updated. Returns the number of points written.
enum HmUploadKind { HMR_UPLOAD_HEIGHT, HMR_UPLOAD_COLOR, HMR_UPLOAD_OVERLAY };
int hmrGatherUploadPoints(HmUploadKind kind, bool all, int* cursor, UploadPoint* out, int max);
// Cells along one axis that a pass must redraw when the heights of cells
// minCell..maxCell changed and each output reads heights up to margin cells
// away: *first and *count (the whole axis when the range would cross the
// map's edge, count 0 when nothing changed, minCell > maxCell).
void hmrPassRange(int minCell, int maxCell, int margin, int* first, int* count);
// Margins of the normal map (central differences of bilinear heights) and
// of the aperture map (horizons up to 40 cells away), with a cell to spare.
constexpr int HMR_NORMAL_MARGIN = 3;
constexpr int HMR_APERTURE_MARGIN = 42;
// The whole per-frame CPU preparation into caller memory (for benchmarks and
// tests); returns the wet-quad count.
int hmrPrepareCpu(float t, float cameraX, float cameraZ, PatchInstance* instances, LandVertex* land,
                  WaterVertex* water, uint16_t* waterIndices);
