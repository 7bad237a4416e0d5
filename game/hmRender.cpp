// The terrain and water renderer: CPU-side mesh work and the draw through the
// render layer. See hmRender.h for the layout.
#include "hmRender.h"

#include "hmFarLand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "misc/log.h"
#include "render/d3d_render.h"
#include "world/hmGen.h"
#include "world/hmRandom.h"
#include "world/hmWater.h"

HmRenderCpu hm_render_cpu;

namespace {

HmRenderCpu& S = hm_render_cpu;

// Scratch for the dry-vertex neighbour search: per world cell the wet
// surface (H + D; a dry cell NO_WATER), then its lowest over each row's
// three horizontal neighbours. Fixed, so a frame allocates nothing.
constexpr float NO_WATER = 3.0e38f;
float g_wetSurface[HMAP_CELLS];
float g_rowLowest[HMAP_CELLS];

inline int wrap(int v) { return v & HMAP_MASK; }
// Nearest integer; a position that is not a finite number in range (a
// broken camera) counts as 0 rather than reaching the integer conversion.
constexpr float MAX_POSITION = 1.0e6f;
inline int roundToInt(float v) {
  if (!(v > -MAX_POSITION && v < MAX_POSITION)) return 0;
  return floor_to_int(v + 0.5f);
}

// Renewed coordinates are angles and offsets drawn from 32-bit values.
constexpr float RND_TO_UNIT = 1.0f / 4294967296.0f;
constexpr float TWO_PI = 6.2831853071795864f;
// A flow displacement longer than this per step is not physical; the clamp
// keeps a corrupt (infinite or NaN) flow from reaching the integer floor.
constexpr float MAX_FLOW_SHIFT = 64.0f;

inline float clampShift(float d) {
  if (!(d > -MAX_FLOW_SHIFT)) return -MAX_FLOW_SHIFT;
  if (!(d < MAX_FLOW_SHIFT)) return MAX_FLOW_SHIFT;
  return d;
}

inline Float4 lerp4(const Float4& a, const Float4& b, float f) {
  return Float4{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f};
}

}  // namespace

// ---------------------------------------------------------------------------
// Static geometry

int hmrFillLandIndices(uint16_t* out) {
  int n = 0;
  auto quads = [&](int row0, int row1, int col0, int col1) {
    for (int row = row0; row < row1; row++)
      for (int col = col0; col < col1; col++) {
        const int v = row * HMR_WINDOW + col;
        out[n++] = uint16_t(v);
        out[n++] = uint16_t(v + HMR_WINDOW);
        out[n++] = uint16_t(v + 1);
        out[n++] = uint16_t(v + 1);
        out[n++] = uint16_t(v + HMR_WINDOW);
        out[n++] = uint16_t(v + HMR_WINDOW + 1);
      }
  };
  quads(0, HMR_CENTER_FIRST, 0, HMR_QUADS_PER_SIDE);
  quads(HMR_CENTER_FIRST, HMR_CENTER_END, 0, HMR_CENTER_FIRST);
  quads(HMR_CENTER_FIRST, HMR_CENTER_END, HMR_CENTER_END, HMR_QUADS_PER_SIDE);
  quads(HMR_CENTER_END, HMR_QUADS_PER_SIDE, 0, HMR_QUADS_PER_SIDE);
  return n;
}

void hmrFillPatchVertices(PatchVertex* out) {
  for (int j = 0; j < HMR_PATCH_SIDE; j++)
    for (int i = 0; i < HMR_PATCH_SIDE; i++) out[j * HMR_PATCH_SIDE + i] = PatchVertex{0.25f * float(i), 0.25f * float(j)};
}

int hmrFillPatchIndices(uint16_t* out) {
  int n = 0;
  for (int j = 0; j < HMR_PATCH_SIDE - 1; j++)
    for (int i = 0; i < HMR_PATCH_SIDE - 1; i++) {
      const int k = j * HMR_PATCH_SIDE + i;
      out[n++] = uint16_t(k);
      out[n++] = uint16_t(k + HMR_PATCH_SIDE);
      out[n++] = uint16_t(k + 1);
      out[n++] = uint16_t(k + 1);
      out[n++] = uint16_t(k + HMR_PATCH_SIDE);
      out[n++] = uint16_t(k + HMR_PATCH_SIDE + 1);
    }
  return n;
}

void hmrWindowOrigin(float cameraX, float cameraZ, int* ox, int* oz) {
  *ox = roundToInt(cameraX) - HMR_WINDOW_HALF;
  *oz = roundToInt(cameraZ) - HMR_WINDOW_HALF;
}

// ---------------------------------------------------------------------------
// Flow coordinates

void hmrInitFlow() {
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const Float4 c{float(x), float(z), float(z), float(x)};
      S.flow[0][hm_index(x, z)] = c;
      S.flow[1][hm_index(x, z)] = c;
    }
  S.flowCurrent = 0;
  S.flowCounter = 0;
}

void hmrRenewFlowPair(int pair, float cameraX, float cameraZ) {
  const float a = float(rnd_next()) * RND_TO_UNIT * TWO_PI;
  const float offX = float(rnd_next()) * RND_TO_UNIT * float(HMAP_SIZE);
  const float offZ = float(rnd_next()) * RND_TO_UNIT * float(HMAP_SIZE);
  const float ca = std::cos(a), sa = std::sin(a);
  const int cx = roundToInt(cameraX), cz = roundToInt(cameraZ);
  Float4* dst = S.flow[S.flowCurrent];
  for (int z = 0; z < HMAP_SIZE; z++) {
    const float r = float(wrap(z - cz - HMR_WINDOW_HALF));
    for (int x = 0; x < HMAP_SIZE; x++) {
      const float c = float(wrap(x - cx - HMR_WINDOW_HALF));
      const float s = c * ca + r * sa + offX;
      const float t = -c * sa + r * ca + offZ;
      Float4& e = dst[(z << HMAP_SHIFT) | x];
      if (pair == 0) {
        e.x = s;
        e.y = t;
      } else {
        e.z = s;
        e.w = t;
      }
    }
  }
}

void hmrAdvanceFlow(float dt, float cameraX, float cameraZ) {
  const Float4* src = S.flow[S.flowCurrent];
  S.flowCurrent ^= 1;
  Float4* dst = S.flow[S.flowCurrent];
  for (int z = 0; z < HMAP_SIZE; z++) {
    const int zUp = wrap(z - 1) << HMAP_SHIFT;
    const int zRow = z << HMAP_SHIFT;
    for (int x = 0; x < HMAP_SIZE; x++) {
      const int i = zRow | x;
      const WaterCell& w = hm_water[i];
      const float vx = (hm_water[zRow | wrap(x - 1)].flow_x + w.flow_x) * 0.5f;
      const float vz = (hm_water[zUp | x].flow_z + w.flow_z) * 0.5f;
      const float shiftX = clampShift(vx * dt), shiftZ = clampShift(vz * dt);
      if (shiftX == 0.0f && shiftZ == 0.0f) {
        // Still water (and all dry land): the sample is the cell itself.
        dst[i] = src[i];
        hm_water[i].foam = (w.foam + hm_water_prev[i].foam) * 0.5f;
        continue;
      }
      const float sx = float(x) - shiftX;
      const float sz = float(z) - shiftZ;
      const int x0 = floor_to_int(sx), z0 = floor_to_int(sz);
      const float fx = sx - float(x0), fz = sz - float(z0);
      const int r0 = wrap(z0) << HMAP_SHIFT, r1 = wrap(z0 + 1) << HMAP_SHIFT;
      const int c0 = wrap(x0), c1 = wrap(x0 + 1);
      const int i00 = r0 | c0, i10 = r0 | c1, i01 = r1 | c0, i11 = r1 | c1;
      dst[i] = lerp4(lerp4(src[i00], src[i10], fx), lerp4(src[i01], src[i11], fx), fz);
      const float f0 = hm_water_prev[i00].foam + (hm_water_prev[i10].foam - hm_water_prev[i00].foam) * fx;
      const float f1 = hm_water_prev[i01].foam + (hm_water_prev[i11].foam - hm_water_prev[i01].foam) * fx;
      hm_water[i].foam = (w.foam + f0 + (f1 - f0) * fz) * 0.5f;
    }
  }
  S.flowCounter++;
  if (S.flowCounter == HMR_FLOW_HALF_PERIOD) {
    hmrRenewFlowPair(0, cameraX, cameraZ);
  } else if (S.flowCounter >= HMR_FLOW_PERIOD) {
    S.flowCounter = 0;
    hmrRenewFlowPair(1, cameraX, cameraZ);
  }
}

float hmrStepFraction(float t) {
  const float f = HMR_STEPS_PER_SECOND * t;
  return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;  // NaN gives 0
}

float hmrWaterWeight(int counter, float t) {
  return 1.0f - std::fabs((float(counter) + HMR_STEPS_PER_SECOND * t - float(HMR_FLOW_HALF_PERIOD)) * 0.05f);
}

// ---------------------------------------------------------------------------
// Per-frame meshes

void hmrInterpolate(float t) {
  interpolate_terrain(S.landHeight, t);
  const float alpha = hmrStepFraction(t);
  // One pass over the water cells: depth and foam between the two steps, the
  // wet flags of the index list, and the wet surfaces of the shore search.
  for (int i = 0; i < HMAP_CELLS; i++) {
    const WaterCell& prev = hm_water_prev[i];
    const WaterCell& cur = hm_water[i];
    const float d = prev.depth + (cur.depth - prev.depth) * alpha;
    S.waterDepth[i] = d;
    S.waterFoam[i] = prev.foam + (cur.foam - prev.foam) * alpha;
    S.wet[i] = uint8_t(prev.depth > HMR_WET_DEPTH) | uint8_t(cur.depth > HMR_WET_DEPTH);
    const bool wet = d > HMR_WET_DEPTH;
    g_wetSurface[i] = wet ? S.landHeight[i] + d : NO_WATER;
  }
}

void hmrFillInstances(int ox, int oz, PatchInstance* out) { hmrFillVisibleInstances(ox, oz, nullptr, out); }

void hmrFillLandVertices(int ox, int oz, LandVertex* out) {
  for (int r = 0; r < HMR_WINDOW; r++) {
    const int z = oz + r;
    const float* row = S.landHeight + (wrap(z) << HMAP_SHIFT);
    float lo = row[0], hi = row[0];
    for (int c = 0; c < HMR_WINDOW; c++) {
      const int x = ox + c;
      const float h = row[wrap(x)];
      lo = std::min(lo, h);
      hi = std::max(hi, h);
      *out++ = LandVertex{int16_t(x), int16_t(z), h};
    }
    S.landRowMin[r] = lo;
    S.landRowMax[r] = hi;
  }
}

void hmrFillWaterVertices(int ox, int oz, float alpha, WaterVertex* out) {
  const float* H = S.landHeight;
  const float* D = S.waterDepth;
  // Horizontal three-cell minima of the wet surfaces, world order; a dry
  // cell's 3 x 3 minimum is then the lowest water among its eight neighbours.
  for (int z = 0; z < HMAP_SIZE; z++) {
    const int row = z << HMAP_SHIFT;
    const float* ws = g_wetSurface + row;
    float* rl = g_rowLowest + row;
    rl[0] = std::min(std::min(ws[HMAP_MASK], ws[0]), ws[1]);
    for (int x = 1; x < HMAP_MASK; x++) rl[x] = std::min(std::min(ws[x - 1], ws[x]), ws[x + 1]);
    rl[HMAP_MASK] = std::min(std::min(ws[HMAP_MASK - 1], ws[HMAP_MASK]), ws[0]);
  }
  const Float4* from = S.flow[S.flowCurrent ^ 1];
  const Float4* to = S.flow[S.flowCurrent];
  for (int r = 0; r < HMR_WINDOW; r++) {
    const int z = oz + r;
    const int rowUp = wrap(z - 1) << HMAP_SHIFT, row = wrap(z) << HMAP_SHIFT, rowDown = wrap(z + 1) << HMAP_SHIFT;
    float lo = INFINITY, hi = -INFINITY;
    for (int c = 0; c < HMR_WINDOW; c++) {
      const int x = ox + c;
      const int wx = wrap(x);
      const int i = row | wx;
      const float h = H[i], d = D[i];
      float surface;
      if (d > HMR_WET_DEPTH) {
        surface = h + d - HMR_WET_DEPTH;
      } else {
        // The water's edge lies just under the shore: at the lowest water
        // level next to it when the land rises above that, else just under
        // the land. The lowest rather than the mean level: a shore vertex
        // beside water at several levels (a splash on a slope) must not lift
        // a quad above the water that the quad holds.
        const float lowest =
            std::min(std::min(g_rowLowest[rowUp | wx], g_rowLowest[i]), g_rowLowest[rowDown | wx]);
        const float level = std::min(h, lowest);
        surface = level - HMR_WET_DEPTH;
      }
      lo = std::min(lo, surface);
      hi = std::max(hi, surface);
      const Float4 f = lerp4(from[i], to[i], alpha);
      WaterVertex& v = *out++;
      v.x = int16_t(x);
      v.z = int16_t(z);
      v.surface = surface;
      v.flow[0] = f.x;
      v.flow[1] = f.y;
      v.flow[2] = f.z;
      v.flow[3] = f.w;
      v.foam = S.waterFoam[i];
    }
    S.waterRowMin[r] = lo;
    S.waterRowMax[r] = hi;
  }
}

void hmrFillWaterShading(int ox, int oz, WaterShading* out) {
  for (int r = 0; r < HMR_WINDOW; r++) {
    const int row = wrap(oz + r) << HMAP_SHIFT;
    const float* H = S.landHeight + row;
    const float* D = S.waterDepth + row;
    for (int c = 0; c < HMR_WINDOW; c++) {
      const int x = wrap(ox + c);
      *out++ = WaterShading{D[x], H[x]};
    }
  }
}

int hmrFillWaterIndices(int ox, int oz, uint16_t* out, const HmrRowSpan* spans) {
  // A quad is wet when any corner cell is wet in the previous or the current
  // step, so a cell that just dried still shows its water for one frame.
  int quads = 0;
  uint8_t column[HMR_WINDOW];
  for (int r = 0; r < HMR_QUADS_PER_SIDE; r++) {
    const int first = spans ? spans[r].first : 0;
    const int last = spans ? spans[r].last : HMR_QUADS_PER_SIDE - 1;
    if (first > last) continue;
    const uint8_t* row0 = S.wet + (wrap(oz + r) << HMAP_SHIFT);
    const uint8_t* row1 = S.wet + (wrap(oz + r + 1) << HMAP_SHIFT);
    uint8_t any = 0;
    for (int c = 0; c < HMR_WINDOW; c++) {
      const int x = wrap(ox + c);
      column[c] = row0[x] | row1[x];
      any |= column[c];
    }
    if (!any) continue;
    for (int c = first; c <= last; c++) {
      if (!(column[c] | column[c + 1])) continue;
      const int v = r * HMR_WINDOW + c;
      out[0] = uint16_t(v);
      out[1] = uint16_t(v + HMR_WINDOW);
      out[2] = uint16_t(v + 1);
      out[3] = uint16_t(v + 1);
      out[4] = uint16_t(v + HMR_WINDOW);
      out[5] = uint16_t(v + HMR_WINDOW + 1);
      out += 6;
      quads++;
    }
  }
  return quads;
}

// ---------------------------------------------------------------------------
// The view test

void hmrFrustumPlanes(const float m[4][4], float planes[HMR_FRUSTUM_PLANES][4]) {
  // Clip coordinates are p * m for the row vector p = (x, y, z, 1): column j
  // of m gives clip component j. Inside: -w <= x <= w, -w <= y <= w, z >= 0.
  for (int i = 0; i < 4; i++) {
    planes[0][i] = m[i][3] + m[i][0];
    planes[1][i] = m[i][3] - m[i][0];
    planes[2][i] = m[i][3] + m[i][1];
    planes[3][i] = m[i][3] - m[i][1];
    planes[4][i] = m[i][2];
  }
}

void hmrVisibleSpans(const float planes[HMR_FRUSTUM_PLANES][4], int ox, int oz, const float* rowMin,
                     const float* rowMax, HmrRowSpan* out) {
  for (int r = 0; r < HMR_QUADS_PER_SIDE; r++) {
    const double y0 = std::min(rowMin[r], rowMin[r + 1]), y1 = std::max(rowMax[r], rowMax[r + 1]);
    const double z0 = oz + r, z1 = z0 + 1;
    // Window columns c whose cells [ox + c, ox + c + 1] may be inside.
    double lo = 0, hi = HMR_QUADS_PER_SIDE - 1;
    bool empty = !(y0 <= y1);  // no finite heights: nothing to draw
    for (int p = 0; p < HMR_FRUSTUM_PLANES && !empty; p++) {
      const double a = planes[p][0], b = planes[p][1], c = planes[p][2], d = planes[p][3];
      // The largest value over the row's y and z; then linear in x.
      const double k = d + (b > 0 ? b * y1 : b * y0) + (c > 0 ? c * z1 : c * z0);
      if (a > 0) {
        lo = std::max(lo, -k / a - 1.0 - ox);  // needs x + 1 >= -k / a
      } else if (a < 0) {
        hi = std::min(hi, -k / a - ox);  // needs x <= -k / a
      } else if (k < 0) {
        empty = true;
      }
    }
    // One column more on each side covers rounding and the half-pixel shift
    // of the vertices.
    const double first = std::floor(lo) - 1, last = std::ceil(hi) + 1;
    if (empty || !(first <= last) || last < 0 || first > HMR_QUADS_PER_SIDE - 1) {
      out[r] = HmrRowSpan{1, 0};
    } else {
      out[r] = HmrRowSpan{int16_t(std::max(first, 0.0)), int16_t(std::min(last, double(HMR_QUADS_PER_SIDE - 1)))};
    }
  }
}

namespace {

// The fixed list's parts in its order: the rows above the centre, the
// centre rows left of it, the centre rows right of it, the rows below.
struct LandPart {
  int row0, row1, col0, col1;
};
constexpr LandPart LAND_PARTS[4] = {{0, HMR_CENTER_FIRST, 0, HMR_QUADS_PER_SIDE},
                                    {HMR_CENTER_FIRST, HMR_CENTER_END, 0, HMR_CENTER_FIRST},
                                    {HMR_CENTER_FIRST, HMR_CENTER_END, HMR_CENTER_END, HMR_QUADS_PER_SIDE},
                                    {HMR_CENTER_END, HMR_QUADS_PER_SIDE, 0, HMR_QUADS_PER_SIDE}};

// Appends the range of row r's span within part p (first quad `base` in the
// list), merged with the last range when they touch; returns the new count.
int appendRowRange(const HmrRowSpan* spans, int p, int base, int r, int n, int* start, int* count) {
  const LandPart& part = LAND_PARTS[p];
  const int width = part.col1 - part.col0;
  const int c0 = std::max<int>(spans[r].first, part.col0);
  const int c1 = std::min<int>(spans[r].last, part.col1 - 1);
  if (c0 > c1) return n;
  const int first = (base + (r - part.row0) * width + (c0 - part.col0)) * 6;
  const int indices = (c1 - c0 + 1) * 6;
  if (n > 0 && start[n - 1] + count[n - 1] == first) {
    count[n - 1] += indices;
  } else {
    ASSERT(n < HMR_MAX_LAND_RANGES);
    start[n] = first;
    count[n] = indices;
    n++;
  }
  return n;
}

// First quad of each part in the list.
constexpr int landPartBase(int p) {
  int base = 0;
  for (int k = 0; k < p; k++)
    base += (LAND_PARTS[k].row1 - LAND_PARTS[k].row0) * (LAND_PARTS[k].col1 - LAND_PARTS[k].col0);
  return base;
}

}  // namespace

int hmrLandRanges(const HmrRowSpan* spans, int* start, int* count) {
  int n = 0;
  for (int p = 0; p < 4; p++)
    for (int r = LAND_PARTS[p].row0; r < LAND_PARTS[p].row1; r++)
      n = appendRowRange(spans, p, landPartBase(p), r, n, start, count);
  return n;
}

int hmrLandRangesNearFirst(const HmrRowSpan* spans, int* start, int* count) {
  int n = 0;
  for (int k = 0; k < HMR_QUADS_PER_SIDE; k++) {
    // Rows 127, 128, 126, 129, ... out from the camera's.
    const int r = k % 2 == 0 ? HMR_WINDOW_HALF - 1 - k / 2 : HMR_WINDOW_HALF + k / 2;
    for (int p = 0; p < 4; p++)
      if (r >= LAND_PARTS[p].row0 && r < LAND_PARTS[p].row1)
        n = appendRowRange(spans, p, landPartBase(p), r, n, start, count);
  }
  return n;
}

int hmrPatchRing(int row, int col) {
  const auto along = [](int window) {
    return window >= HMR_WINDOW_HALF ? window - HMR_WINDOW_HALF : HMR_WINDOW_HALF - 1 - window;
  };
  return std::max(along(row), along(col));
}

void hmrSplitSpans(const HmrRowSpan* spans, int rings, HmrRowSpan* inside, HmrRowSpan* left, HmrRowSpan* right) {
  ASSERT(rings > 0 && rings <= HMR_WINDOW_HALF);
  const int lo = HMR_WINDOW_HALF - rings, hi = HMR_WINDOW_HALF + rings - 1;  // columns and rows of the rings
  const HmrRowSpan none{1, 0};
  for (int r = 0; r < HMR_QUADS_PER_SIDE; r++) {
    const HmrRowSpan s = spans[r];
    if (r < lo || r > hi) {
      inside[r] = right[r] = none;
      left[r] = s;
      continue;
    }
    inside[r] = HmrRowSpan{int16_t(std::max<int>(s.first, lo)), int16_t(std::min<int>(s.last, hi))};
    left[r] = HmrRowSpan{s.first, int16_t(std::min<int>(s.last, lo - 1))};
    right[r] = HmrRowSpan{int16_t(std::max<int>(s.first, hi + 1)), s.last};
  }
}

int hmrFillVisibleInstances(int ox, int oz, const HmrRowSpan* spans, PatchInstance* out, int* nearCount,
                            int* unfoldedCount) {
  // Near first, in square rings around the camera's window vertex, so that
  // the patches of the first HMR_NEAR_RINGS rings make one draw, those of the
  // rings up to HMR_UNFOLDED_RINGS the next and the rest the last, and nearer
  // patches hide farther ones from the depth test before those are shaded.
  // Within a ring, rows then columns in window order.
  constexpr int RINGS = HMR_CENTER_CELLS / 2 + 1;
  static_assert(HMR_CENTER_FIRST == HMR_WINDOW_HALF - RINGS && HMR_CENTER_END <= HMR_WINDOW_HALF + RINGS);
  static_assert(HMR_NEAR_RINGS <= HMR_UNFOLDED_RINGS && HMR_UNFOLDED_RINGS <= RINGS);
  int ringStart[RINGS + 1];
  static uint8_t ringOf[HMR_CENTER_CELLS][HMR_CENTER_CELLS];
  int ringCount[RINGS] = {};
  for (int r = HMR_CENTER_FIRST; r < HMR_CENTER_END; r++) {
    const int c0 = spans ? std::max<int>(spans[r].first, HMR_CENTER_FIRST) : HMR_CENTER_FIRST;
    const int c1 = spans ? std::min<int>(spans[r].last, HMR_CENTER_END - 1) : HMR_CENTER_END - 1;
    for (int c = c0; c <= c1; c++) {
      const int ring = hmrPatchRing(r, c);
      ringOf[r - HMR_CENTER_FIRST][c - HMR_CENTER_FIRST] = uint8_t(ring);
      ringCount[ring]++;
    }
  }
  ringStart[0] = 0;
  for (int k = 0; k < RINGS; k++) ringStart[k + 1] = ringStart[k] + ringCount[k];
  int next[RINGS];
  for (int k = 0; k < RINGS; k++) next[k] = ringStart[k];
  for (int r = HMR_CENTER_FIRST; r < HMR_CENTER_END; r++) {
    const int c0 = spans ? std::max<int>(spans[r].first, HMR_CENTER_FIRST) : HMR_CENTER_FIRST;
    const int c1 = spans ? std::min<int>(spans[r].last, HMR_CENTER_END - 1) : HMR_CENTER_END - 1;
    const int z = oz + r;
    const int row0 = wrap(z) << HMAP_SHIFT, row1 = wrap(z + 1) << HMAP_SHIFT;
    for (int c = c0; c <= c1; c++) {
      const int x = ox + c;
      const int x0 = wrap(x), x1 = wrap(x + 1);
      PatchInstance& p = out[next[ringOf[r - HMR_CENTER_FIRST][c - HMR_CENTER_FIRST]]++];
      p.x = int16_t(x);
      p.z = int16_t(z);
      p.height[0] = S.landHeight[row0 | x0];
      p.height[1] = S.landHeight[row0 | x1];
      p.height[2] = S.landHeight[row1 | x0];
      p.height[3] = S.landHeight[row1 | x1];
    }
  }
  if (nearCount) *nearCount = ringStart[HMR_NEAR_RINGS];
  if (unfoldedCount) *unfoldedCount = ringStart[HMR_UNFOLDED_RINGS];
  return ringStart[RINGS];
}

int hmrGatherUploadPoints(HmUploadKind kind, bool all, int* cursor, UploadPoint* out, int max) {
  ASSERT(max > 0);  // callers loop until the cursor reaches the end
  uint32_t* uploaded = kind == HMR_UPLOAD_HEIGHT  ? S.uploadedHeight
                       : kind == HMR_UPLOAD_COLOR ? S.uploadedColor
                                                  : S.uploadedOverlay;
  int n = 0;
  int i = *cursor;
  for (; i < HMAP_CELLS && n < max; i++) {
    uint32_t value;
    if (kind == HMR_UPLOAD_HEIGHT) {
      const float h = hm_height[i] + hm_water[i].depth;
      memcpy(&value, &h, sizeof(value));
    } else {
      value = kind == HMR_UPLOAD_COLOR ? hm_surface[i].color : hm_surface[i].overlay;
    }
    if (!all && value == uploaded[i]) continue;
    uploaded[i] = value;
    out[n++] = UploadPoint{int16_t(i & HMAP_MASK), int16_t(i >> HMAP_SHIFT), value};
  }
  *cursor = i;
  return n;
}

void hmrPassRange(int minCell, int maxCell, int margin, int* first, int* count) {
  if (minCell > maxCell) {
    *first = 0;
    *count = 0;
    return;
  }
  const int lo = minCell - margin, hi = maxCell + margin;
  if (lo < 0 || hi >= HMAP_SIZE) {
    // The outputs near one edge read the heights across it: redraw the whole
    // axis rather than two pieces.
    *first = 0;
    *count = HMAP_SIZE;
    return;
  }
  *first = lo;
  *count = hi - lo + 1;
}

int hmrPrepareCpu(float t, float cameraX, float cameraZ, PatchInstance* instances, LandVertex* land,
                  WaterVertex* water, uint16_t* waterIndices) {
  int ox, oz;
  hmrWindowOrigin(cameraX, cameraZ, &ox, &oz);
  hmrInterpolate(t);
  hmrFillInstances(ox, oz, instances);
  hmrFillLandVertices(ox, oz, land);
  hmrFillWaterVertices(ox, oz, hmrStepFraction(t), water);
  static WaterShading shading[HMR_VERTEX_COUNT];
  hmrFillWaterShading(ox, oz, shading);
  return hmrFillWaterIndices(ox, oz, waterIndices);
}

// ---------------------------------------------------------------------------
// Device side

namespace {

constexpr int TEX_SIZE = HMAP_SIZE;
constexpr int NORMAL_TEX_SIZE = HMAP_SIZE * 4;
constexpr int LIGHTING_VECTORS = 11;
constexpr int HMR_HEIGHT_STAGE = 5;  // heights for the vertex stage of the patches
// Channel masks of set_color_write: red 1, green 2, blue 4, alpha 8.
constexpr uint32_t COLOR_WRITE_RGB = 7, COLOR_WRITE_ALPHA = 8, COLOR_WRITE_ALL = 15;

struct Gpu {
  VertexDeclHandle declLand, declPatch, declColor, declHeight, declWater;
  ShaderHandle shLand, shLandDistant, shPatch, shPatchNear, shPatchFold, shWater, shColor, shHeight, shNormal, shAperture;
  TextureHandle texAperture, texNormal, texColor, texHeight, texDetail, texFoam;
  BufferHandle vbUpload, vbLand, vbPatch, vbInstance, vbWater, vbWaterShading;
  BufferHandle ibLand, ibPatch, ibWater;
};
Gpu g_gpu;

// Start sun (0, 1, 3) normalised with the sun constant cos(20 degrees), then
// the default sky colours.
float g_lighting[LIGHTING_VECTORS][4] = {
    {0.0f, 0.316227764f, 0.948683321f, 0.9396926f},
    {1.0f, 1.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.45f, 0.15f, 0.06f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f},
    {0.346021f, 0.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f},
    {3.0f, 6.0f, 15.0f, 0.0f},
    {2.0f, 0.0f, 0.0f, 0.0f},
    {2.0f, 0.0f, 0.0f, 0.0f},
};

const float* (*g_lightingSource)() = nullptr;

constexpr VertexElement DECL_LAND[] = {
    {0, 0, VET_SHORT2, VEU_POSITION, 0},
    {4, 0, VET_FLOAT1, VEU_POSITION, 1},
    {0, VERTEX_ELEMENT_END, 0, 0, 0},
};
constexpr VertexElement DECL_PATCH[] = {
    {0, 0, VET_FLOAT2, VEU_POSITION, 0},
    {0, 1, VET_SHORT2, VEU_POSITION, 1},
    {4, 1, VET_FLOAT4, VEU_POSITION, 2},
    {0, VERTEX_ELEMENT_END, 0, 0, 0},
};
constexpr VertexElement DECL_COLOR[] = {
    {0, 0, VET_SHORT2, VEU_POSITION, 0},
    {4, 0, VET_D3DCOLOR, VEU_COLOR, 0},
    {0, VERTEX_ELEMENT_END, 0, 0, 0},
};
constexpr VertexElement DECL_HEIGHT[] = {
    {0, 0, VET_SHORT2, VEU_POSITION, 0},
    {4, 0, VET_FLOAT1, VEU_TEXCOORD, 0},
    {0, VERTEX_ELEMENT_END, 0, 0, 0},
};
constexpr VertexElement DECL_WATER[] = {
    {0, 0, VET_SHORT2, VEU_POSITION, 0},
    {4, 0, VET_FLOAT1, VEU_POSITION, 1},
    {8, 0, VET_FLOAT4, VEU_TEXCOORD, 0},
    {24, 0, VET_FLOAT1, VEU_TEXCOORD, 1},
    {0, 1, VET_FLOAT2, VEU_TEXCOORD, 2},
    {0, VERTEX_ELEMENT_END, 0, 0, 0},
};

// Places cell (x, z) at the centre of texel (x, z) of a 256 x 256 target.
constexpr float C16_POINTS[4] = {1.0f / 128.0f, -1.0f / 128.0f, -1.0f, 1.0f};
// Full-screen passes over the whole map read the 256-texel height texture
// half a texel in.
constexpr float C16_FULL_MAP[4] = {1.0f, 1.0f, 0.0f, 0.0f};
constexpr float C17_FULL_MAP[4] = {0.5f, -0.5f, 0.501953125f, 0.501953125f};
constexpr float PC0_TEXEL[4] = {1.0f / 256.0f, 1.0f / 256.0f, 0.0f, 0.0f};
// Cell position to texture coordinates for the land and water draw.
constexpr float C16_DRAW[4] = {1.0f / 256.0f, 1.0f / 256.0f, 1.0f / 512.0f, 1.0f / 512.0f};

template <typename T>
T* lockAs(BufferHandle b) {
  return static_cast<T*>(lock_buffer(b, 0, 0));
}

void checkPassRange(int x0, int z0, int nx, int nz) {
  ASSERT(nx>0 && nz>0);
  ASSERT(x0>=0 && z0>=0 && x0+nx<=HMAP_SIZE && z0+nz<=HMAP_SIZE);
}

// Cells drawn by an upload pass, as a box (empty: min > max).
struct CellBox {
  int minX = HMAP_SIZE, maxX = -1, minZ = HMAP_SIZE, maxZ = -1;
};

// Draws the pass's points into the bound target in batches of the upload
// buffer's size; returns the number of points drawn.
int uploadPoints(HmUploadKind kind, bool all, CellBox* box = nullptr) {
  static UploadPoint staging[HMR_UPLOAD_BATCH];
  set_stream(0, g_gpu.vbUpload, 0, sizeof(UploadPoint));
  int cursor = 0, total = 0;
  while (cursor < HMAP_CELLS) {
    const int n = hmrGatherUploadPoints(kind, all, &cursor, staging, HMR_UPLOAD_BATCH);
    if (n == 0) continue;
    if (box)
      for (int k = 0; k < n; k++) {
        box->minX = std::min(box->minX, int(staging[k].x));
        box->maxX = std::max(box->maxX, int(staging[k].x));
        box->minZ = std::min(box->minZ, int(staging[k].z));
        box->maxZ = std::max(box->maxZ, int(staging[k].z));
      }
    UploadPoint* vp = lockAs<UploadPoint>(g_gpu.vbUpload);
    ASSERT(vp);
    memcpy(vp, staging, size_t(n) * sizeof(UploadPoint));
    unlock_buffer(g_gpu.vbUpload);
    draw_prim(D3DPT_POINTLIST, 0, n);
    total += n;
  }
  return total;
}

// A full-screen pass over cells x0..x0+nx-1, z0..z0+nz-1 of the map into
// the bound target (whatever its size: the quad is placed in fractions).
void drawMapPass(int x0, int z0, int nx, int nz) {
  checkPassRange(x0, z0, nx, nz);
  const float c16[4] = {float(nx) / 256.0f, float(nz) / 256.0f, float(2 * x0 - 256 + nx) / 256.0f,
                        -float(2 * z0 - 256 + nz) / 256.0f};
  set_vs_constants(16, c16, 1);
  draw_fullscreen_quad();
}

void refreshTextures() {
  const int x0 = 0, z0 = 0, nx = HMAP_SIZE, nz = HMAP_SIZE;
  // None of the targets may stay bound for sampling while it is drawn into.
  for (int stage = 0; stage < 5; stage++) set_texture(stage, nullptr);
  set_blend_off();
  set_alpha_test(0);
  set_color_write(COLOR_WRITE_ALL);

  // Render targets keep their texels from one refresh to the next, so a
  // step's refresh draws only the cells that changed (points are what the
  // software rasteriser is slowest at), and the normal and aperture maps are
  // remade only around changed heights. After a new world or a device reset
  // every texel is drawn.
  const bool all = S.uploadAll;

  // 1. Land plus water heights.
  gpu_pass("r_height");
  checkPassRange(x0, z0, nx, nz);
  set_target_texture(g_gpu.texHeight, 0);
  set_vertex_declaration(g_gpu.declHeight);
  set_shader(g_gpu.shHeight);
  set_vs_constants(16, C16_POINTS, 1);
  CellBox changed;
  uploadPoints(HMR_UPLOAD_HEIGHT, all, &changed);

  // 2 and 3. Normals and aperture from the heights, over the region whose
  // outputs read a changed height (the whole map after a full upload).
  if (changed.minX <= changed.maxX) {
    set_texture(0, g_gpu.texHeight);
    set_texture_address(0, TEX_ADDRESS_WRAP);
    set_texture_filter(0, true);
    set_vs_constants(17, C17_FULL_MAP, 1);
    set_ps_constants(0, PC0_TEXEL, 1);
    int rx0, rnx, rz0, rnz;
    gpu_pass("r_normal");
    set_target_texture(g_gpu.texNormal, 0);
    set_shader(g_gpu.shNormal);
    hmrPassRange(changed.minX, changed.maxX, all ? HMAP_SIZE : HMR_NORMAL_MARGIN, &rx0, &rnx);
    hmrPassRange(changed.minZ, changed.maxZ, all ? HMAP_SIZE : HMR_NORMAL_MARGIN, &rz0, &rnz);
    drawMapPass(rx0, rz0, rnx, rnz);
    gpu_pass("r_aper");
    set_target_texture(g_gpu.texAperture, 0);
    set_shader(g_gpu.shAperture);
    hmrPassRange(changed.minX, changed.maxX, all ? HMAP_SIZE : HMR_APERTURE_MARGIN, &rx0, &rnx);
    hmrPassRange(changed.minZ, changed.maxZ, all ? HMAP_SIZE : HMR_APERTURE_MARGIN, &rz0, &rnz);
    drawMapPass(rx0, rz0, rnx, rnz);
    set_texture(0, nullptr);
  }

  // 4. Surface colours into the colour texture's rgb, then the overlay's
  // alpha (how burnt a cell is; the land uses nothing else of the overlay)
  // into its alpha, so that the land reads both with one filtered lookup.
  gpu_pass("r_color");
  checkPassRange(x0, z0, nx, nz);
  set_vertex_declaration(g_gpu.declColor);
  set_shader(g_gpu.shColor);
  set_vs_constants(16, C16_POINTS, 1);
  set_target_texture(g_gpu.texColor, 0);
  set_color_write(COLOR_WRITE_RGB);
  uploadPoints(HMR_UPLOAD_COLOR, all);
  set_color_write(COLOR_WRITE_ALPHA);
  uploadPoints(HMR_UPLOAD_OVERLAY, all);
  set_color_write(COLOR_WRITE_ALL);

  gpu_pass_end();
  S.uploadPending = false;
  S.uploadAll = false;
}

template <typename T>
void releaseTexture(T*& h) {
  release_texture(h);
  h = nullptr;
}
void releaseShader(ShaderHandle& h) {
  release_shader(h);
  h = nullptr;
}
void releaseBuffer(BufferHandle& h) {
  release_buffer(h);
  h = nullptr;
}

}  // namespace

void setHmRenderCamera(float x, float y, float z) {
  S.cameraX = x;
  S.cameraY = y;
  S.cameraZ = z;
}

void setHmRenderLighting(const float* vectors11) {
  if (vectors11) memcpy(g_lighting, vectors11, sizeof(g_lighting));
}
void setHmRenderLightingSource(const float* (*source)()) { g_lightingSource = source; }

void shutdownHmRender() {
  releaseTexture(g_gpu.texAperture);
  releaseTexture(g_gpu.texNormal);
  releaseTexture(g_gpu.texColor);
  releaseTexture(g_gpu.texHeight);
  releaseTexture(g_gpu.texDetail);
  releaseTexture(g_gpu.texFoam);
  releaseShader(g_gpu.shLand);
  releaseShader(g_gpu.shLandDistant);
  releaseShader(g_gpu.shPatch);
  releaseShader(g_gpu.shPatchNear);
  releaseShader(g_gpu.shPatchFold);
  releaseShader(g_gpu.shWater);
  releaseShader(g_gpu.shColor);
  releaseShader(g_gpu.shHeight);
  releaseShader(g_gpu.shNormal);
  releaseShader(g_gpu.shAperture);
  releaseBuffer(g_gpu.ibLand);
  releaseBuffer(g_gpu.ibPatch);
  releaseBuffer(g_gpu.ibWater);
  releaseBuffer(g_gpu.vbUpload);
  releaseBuffer(g_gpu.vbLand);
  releaseBuffer(g_gpu.vbPatch);
  releaseBuffer(g_gpu.vbInstance);
  releaseBuffer(g_gpu.vbWater);
  releaseBuffer(g_gpu.vbWaterShading);
  shutdownHmFarLand();
}

void initHmRender() {
  shutdownHmRender();
  hm_progress("Compiling land shaders", -1.0f);

  g_gpu.declLand = create_vertex_declaration(DECL_LAND);
  g_gpu.declPatch = create_vertex_declaration(DECL_PATCH);
  g_gpu.declColor = create_vertex_declaration(DECL_COLOR);
  g_gpu.declHeight = create_vertex_declaration(DECL_HEIGHT);
  g_gpu.declWater = create_vertex_declaration(DECL_WATER);

  g_gpu.shLand = load_shader("land.sh", nullptr);
  g_gpu.shLandDistant = load_shader("land.sh", "DISTANT\0");
  g_gpu.shPatch = load_shader("land.sh", "INST\0");
  g_gpu.shPatchNear = load_shader("land.sh", "INST\0NEAR\0");
  g_gpu.shPatchFold = load_shader("land.sh", "INST\0FOLD\0");
  g_gpu.shWater = load_shader("water.sh", nullptr);
  g_gpu.shColor = load_shader("load_color.sh", nullptr);
  g_gpu.shHeight = load_shader("load_float.sh", nullptr);
  g_gpu.shNormal = load_shader("calc_norm.sh", nullptr);
  g_gpu.shAperture = load_shader("calc_aper.sh", nullptr);

  g_gpu.texAperture = create_render_texture(TEX_SIZE, TEX_SIZE, TEX_KIND_A8R8G8B8);
  g_gpu.texNormal = create_render_texture(NORMAL_TEX_SIZE, NORMAL_TEX_SIZE, TEX_KIND_A8R8G8B8);
  g_gpu.texColor = create_render_texture(TEX_SIZE, TEX_SIZE, TEX_KIND_A8R8G8B8);
  g_gpu.texHeight = create_render_texture(TEX_SIZE, TEX_SIZE, TEX_KIND_R32F);
  g_gpu.texDetail = load_dds_texture("detail.dds");
  g_gpu.texFoam = load_dds_texture("foam.dds");
  if (!g_gpu.texAperture || !g_gpu.texNormal || !g_gpu.texColor || !g_gpu.texHeight ||
      !g_gpu.texDetail || !g_gpu.texFoam)
    fatal("can't create land textures");

  g_gpu.vbUpload = create_vertex_buffer(HMR_UPLOAD_BATCH * sizeof(UploadPoint), BUFFER_DYNAMIC);
  if (!g_gpu.vbUpload) fatal("Can't create color VB");
  g_gpu.vbLand = create_vertex_buffer(HMR_VERTEX_COUNT * sizeof(LandVertex), BUFFER_DYNAMIC);
  g_gpu.vbInstance = create_vertex_buffer(HMR_INSTANCE_COUNT * sizeof(PatchInstance), BUFFER_DYNAMIC);
  if (!g_gpu.vbLand || !g_gpu.vbInstance) fatal("Can't create land VB");
  g_gpu.vbWater = create_vertex_buffer(HMR_VERTEX_COUNT * sizeof(WaterVertex), BUFFER_DYNAMIC);
  g_gpu.vbWaterShading = create_vertex_buffer(HMR_VERTEX_COUNT * sizeof(WaterShading), BUFFER_DYNAMIC);
  if (!g_gpu.vbWater || !g_gpu.vbWaterShading) fatal("Can't create water VB");

  g_gpu.vbPatch = create_vertex_buffer(HMR_PATCH_VERTEX_COUNT * sizeof(PatchVertex), BUFFER_STATIC);
  g_gpu.ibPatch = create_index_buffer(HMR_PATCH_INDEX_COUNT, BUFFER_STATIC);
  if (!g_gpu.vbPatch || !g_gpu.ibPatch) fatal("Can't create land VB");
  PatchVertex* v = lockAs<PatchVertex>(g_gpu.vbPatch);
  ASSERT(v);
  hmrFillPatchVertices(v);
  unlock_buffer(g_gpu.vbPatch);
  uint16_t* ip = lockAs<uint16_t>(g_gpu.ibPatch);
  ASSERT(ip);
  hmrFillPatchIndices(ip);
  unlock_buffer(g_gpu.ibPatch);

  g_gpu.ibLand = create_index_buffer(HMR_LAND_INDEX_COUNT, BUFFER_STATIC);
  if (!g_gpu.ibLand) fatal("Can't create land IB");
  ip = lockAs<uint16_t>(g_gpu.ibLand);
  ASSERT(ip);
  hmrFillLandIndices(ip);
  unlock_buffer(g_gpu.ibLand);

  g_gpu.ibWater = create_index_buffer(HMR_WATER_INDEX_COUNT, BUFFER_DYNAMIC);
  if (!g_gpu.ibWater) fatal("Can't create water IB");

  initHmFarLand();

  hmrInitFlow();
  S.wetQuads = 0;
  S.instanceCount = 0;
  S.nearInstanceCount = 0;
  S.unfoldedInstanceCount = 0;
  for (HmrRowSpan& span : S.landSpans) span = HmrRowSpan{0, HMR_QUADS_PER_SIDE - 1};
  S.uploadPending = true;
  S.uploadAll = true;
}

void markHmRenderUpload() {
  S.uploadPending = true;
  S.uploadAll = true;
}

TextureHandle hmRenderTexture(HmRenderTextureId id) {
  switch (id) {
    case HMR_TEX_APERTURE: return g_gpu.texAperture;
    case HMR_TEX_NORMAL: return g_gpu.texNormal;
    case HMR_TEX_COLOR: return g_gpu.texColor;
    case HMR_TEX_HEIGHT: return g_gpu.texHeight;
  }
  return nullptr;
}

void advanceHmRender(float dt) {
  hmrAdvanceFlow(dt, S.cameraX, S.cameraZ);
  S.uploadPending = true;
}

void prepareHmRender(float t) {
  int ox, oz;
  hmrWindowOrigin(S.cameraX, S.cameraZ, &ox, &oz);
  if (S.uploadPending) refreshTextures();
  gpu_pass("meshes");
  hmrInterpolate(t);
  prepareHmFarLand(ox, oz, S.landHeight, S.waterDepth);

  // A lock that fails ends the program with the assertion on the pointer.
  {
    LandVertex* vp = lockAs<LandVertex>(g_gpu.vbLand);
    ASSERT(vp);
    hmrFillLandVertices(ox, oz, vp);
    unlock_buffer(g_gpu.vbLand);
  }
  {
    WaterVertex* vp = lockAs<WaterVertex>(g_gpu.vbWater);
    ASSERT(vp);
    hmrFillWaterVertices(ox, oz, hmrStepFraction(t), vp);
    unlock_buffer(g_gpu.vbWater);
  }
  {
    WaterShading* vp = lockAs<WaterShading>(g_gpu.vbWaterShading);
    ASSERT(vp);
    hmrFillWaterShading(ox, oz, vp);
    unlock_buffer(g_gpu.vbWaterShading);
  }

  // Only what the camera can see is drawn: the rows' spans of quads inside
  // the view, from the view-projection matrix the frame has set.
  D3DMatrix viewProj;
  get_view_projection(&viewProj);
  float planes[HMR_FRUSTUM_PLANES][4];
  hmrFrustumPlanes(viewProj.m, planes);
  hmrVisibleSpans(planes, ox, oz, S.landRowMin, S.landRowMax, S.landSpans);
  hmrVisibleSpans(planes, ox, oz, S.waterRowMin, S.waterRowMax, S.waterSpans);

  {
    PatchInstance* vp = lockAs<PatchInstance>(g_gpu.vbInstance);
    ASSERT(vp);
    S.instanceCount = hmrFillVisibleInstances(ox, oz, S.landSpans, vp, &S.nearInstanceCount, &S.unfoldedInstanceCount);
    unlock_buffer(g_gpu.vbInstance);
  }

  uint16_t* ip = lockAs<uint16_t>(g_gpu.ibWater);
  ASSERT(ip);
  S.wetQuads = hmrFillWaterIndices(ox, oz, ip, S.waterSpans);
  unlock_buffer(g_gpu.ibWater);
  gpu_pass_end();
}

void drawHmRender(float t) {
  drawHmRenderLand(t);
  drawHmRenderWater(t);
}

namespace {

void bindLandStages() {
  const TextureHandle stages[5] = {g_gpu.texAperture, g_gpu.texNormal, g_gpu.texColor, nullptr, g_gpu.texDetail};
  for (int stage = 0; stage < 5; stage++) {
    set_texture(stage, stages[stage]);
    set_texture_address(stage, TEX_ADDRESS_WRAP);
    set_texture_filter(stage, true);
  }
  set_vs_constants(16, C16_DRAW, 1);
  if (g_lightingSource) setHmRenderLighting(g_lightingSource());
  set_ps_constants(0, &g_lighting[0][0], LIGHTING_VECTORS);
}

}  // namespace

void drawHmRenderLand(float t) {
  (void)t;
  bindLandStages();

  // Centre: instanced fine patches, smoothed inside by the heights of stage 5.
  gpu_pass("centre");
  int ox, oz;
  hmrWindowOrigin(S.cameraX, S.cameraZ, &ox, &oz);
  set_texture(HMR_HEIGHT_STAGE, g_gpu.texHeight);
  set_texture_address(HMR_HEIGHT_STAGE, TEX_ADDRESS_WRAP);
  set_texture_filter(HMR_HEIGHT_STAGE, true);
  const float fineBlock[4] = {float(ox + HMR_CENTER_FIRST), float(oz + HMR_CENTER_FIRST), float(HMR_CENTER_CELLS), 0.0f};
  set_vs_constants(17, fineBlock, 1);
  const float unfoldedSquare[4] = {
      float(ox + HMR_WINDOW_HALF - HMR_UNFOLDED_RINGS), float(oz + HMR_WINDOW_HALF - HMR_UNFOLDED_RINGS),
      float(ox + HMR_WINDOW_HALF + HMR_UNFOLDED_RINGS), float(oz + HMR_WINDOW_HALF + HMR_UNFOLDED_RINGS)};
  set_vs_constants(18, unfoldedSquare, 1);
  set_vertex_declaration(g_gpu.declPatch);
  set_stream(0, g_gpu.vbPatch, 0, sizeof(PatchVertex));
  set_indices(g_gpu.ibPatch);
  // The nearest rings with the finest detail octave, then the rest without,
  // the farthest with their grids folded.
  const struct {
    ShaderHandle shader;
    int first, count;
  } groups[3] = {{g_gpu.shPatchNear, 0, S.nearInstanceCount},
                 {g_gpu.shPatch, S.nearInstanceCount, S.unfoldedInstanceCount - S.nearInstanceCount},
                 {g_gpu.shPatchFold, S.unfoldedInstanceCount, S.instanceCount - S.unfoldedInstanceCount}};
  for (const auto& group : groups) {
    if (group.count <= 0) continue;
    set_shader(group.shader);
    set_stream(1, g_gpu.vbInstance, group.first * int(sizeof(PatchInstance)), sizeof(PatchInstance));
    set_instancing(group.count);
    draw_indexed(D3DPT_TRIANGLELIST, 0, 0, HMR_PATCH_VERTEX_COUNT, 0, HMR_PATCH_TRIANGLES);
    set_instancing(0);
  }
  set_stream(1, nullptr, 0, 0);

  // Outer land.
  gpu_pass("land");
  set_vertex_declaration(g_gpu.declLand);
  set_indices(g_gpu.ibLand);
  set_stream(0, g_gpu.vbLand, 0, sizeof(LandVertex));
  // The quads within reach of the fine detail octave first, then the columns
  // left and right of them without it; each part's rows from the camera's
  // out, so that nearer land hides farther land from the depth test before
  // it is shaded.
  static HmrRowSpan parts[3][HMR_QUADS_PER_SIDE];
  hmrSplitSpans(S.landSpans, HMR_FINE_RINGS, parts[0], parts[1], parts[2]);
  static int rangeStart[HMR_MAX_LAND_RANGES], rangeCount[HMR_MAX_LAND_RANGES];
  for (int part = 0; part < 3; part++) {
    set_shader(part == 0 ? g_gpu.shLand : g_gpu.shLandDistant);
    const int ranges = hmrLandRangesNearFirst(parts[part], rangeStart, rangeCount);
    if (ranges > 0) draw_indexed_ranges(D3DPT_TRIANGLELIST, 0, 0, HMR_VERTEX_COUNT, rangeStart, rangeCount, ranges);
  }

  // The wrapped world beyond the window, coarse, under the same lighting.
  gpu_pass("far land");
  drawHmFarLand(ox, oz);
  set_texture(HMR_HEIGHT_STAGE, nullptr);  // the refresh draws into it
}

void drawHmRenderWater(float t) {
  // The stages and constants again: the sky may have drawn in between.
  bindLandStages();

  // Water, blended over the land.
  gpu_pass("water");
  set_texture(4, g_gpu.texFoam);
  const float c12[4] = {hmrWaterWeight(S.flowCounter, t), 0.0f, 0.0f, 0.0f};
  set_ps_constants(12, c12, 1);
  set_vertex_declaration(g_gpu.declWater);
  set_shader(g_gpu.shWater);
  set_indices(g_gpu.ibWater);
  set_stream(0, g_gpu.vbWater, 0, sizeof(WaterVertex));
  set_stream(1, g_gpu.vbWaterShading, 0, sizeof(WaterShading));
  if (S.wetQuads > 0) {
    set_alpha_blend();
    draw_indexed(D3DPT_TRIANGLELIST, 0, 0, HMR_VERTEX_COUNT, 0, 2 * S.wetQuads);
    set_blend_off();
  }
  set_stream(1, nullptr, 0, 0);
}
