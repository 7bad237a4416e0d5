// The wrapped world beyond the terrain window: a coarse grid drawn with the
// land's shading. See hmFarLand.h.
#include "hmFarLand.h"

#include <algorithm>

#include "misc/log.h"
#include "world/hmMap.h"
#include "render/d3d_render.h"

// Both prepareHmFarLand and drawHmFarLand return early while this is false.
bool hmf_enabled = true;

namespace {

// The handles stay null until initHmFarLand and are reset to null by shutdownHmFarLand.
struct FarGpu {
  VertexDeclHandle decl;
  ShaderHandle shader;
  BufferHandle vb, ib, vbSurface;
};
FarGpu g_far;
// g_blocks is filled once with the index list at init; g_visible is per-draw scratch holding block
// numbers.
FarBlock g_blocks[HMF_BLOCK_COUNT];
int g_visible[HMF_BLOCK_COUNT];
// These give every block's box its vertical extent in the culling.
float g_minY = 0.0f, g_maxY = 0.0f;  // surface range of the last prepared frame

// Stream 0 carries the static short (k, l) steps; stream 1 carries the per-frame float surface and
// water.
constexpr VertexElement DECL_FAR[] = {
    {0, 0, VET_SHORT2, VEU_POSITION, 0},
    {0, 1, VET_FLOAT2, VEU_POSITION, 1},
    {0, VERTEX_ELEMENT_END, 0, 0, 0},
};

}  // namespace

void hmfFillFarVertices(FarVertex* out) {
  // Vertex l * 255 + k holds step (k - 95, l - 95), so the values run from -95 to 159.
  for (int l = 0; l < HMF_LINES; l++)
    for (int k = 0; k < HMF_LINES; k++) *out++ = FarVertex{int16_t(k - HMF_REACH), int16_t(l - HMF_REACH)};
}

int hmfFillFarIndices(uint16_t* out, FarBlock* blocks) {
  int n = 0;
  for (int bz = 0; bz < HMF_BLOCKS_PER_SIDE; bz++)
    for (int bx = 0; bx < HMF_BLOCKS_PER_SIDE; bx++) {
      FarBlock& b = blocks[bz * HMF_BLOCKS_PER_SIDE + bx];
      // There are 254 quads per side, so the last block (bz 15) covers rows 240..254 and holds
      // only 14 rows.
      const int row0 = bz * HMF_BLOCK, row1 = std::min(row0 + HMF_BLOCK, HMF_LINES - 1);
      const int col0 = bx * HMF_BLOCK, col1 = std::min(col0 + HMF_BLOCK, HMF_LINES - 1);
      // The box grows over the quads the block really holds (blocks along
      // the hole hold a strip).
      b = FarBlock{n, 0, col1 - HMF_REACH, row1 - HMF_REACH, col0 - HMF_REACH, row0 - HMF_REACH};
      for (int row = row0; row < row1; row++) {
        const int l = row - HMF_REACH;
        const bool holeRow = l >= HMF_HOLE_FIRST && l < HMF_HOLE_END;
        for (int col = col0; col < col1; col++) {
          const int k = col - HMF_REACH;
          // Quads with both k and l in 1..62 are left out; these are the hole.
          if (holeRow && k >= HMF_HOLE_FIRST && k < HMF_HOLE_END) continue;
          const int v = row * HMF_LINES + col;
          out[n++] = uint16_t(v);
          out[n++] = uint16_t(v + HMF_LINES);
          out[n++] = uint16_t(v + 1);
          out[n++] = uint16_t(v + 1);
          out[n++] = uint16_t(v + HMF_LINES);
          out[n++] = uint16_t(v + HMF_LINES + 1);
          b.quads++;
          // k1 and l1 are exclusive ends: a quad at step k covers k..k+1.
          b.k0 = std::min(b.k0, k), b.k1 = std::max(b.k1, k + 1);
          b.l0 = std::min(b.l0, l), b.l1 = std::max(b.l1, l + 1);
        }
      }
    }
  return n;
}

void hmfFillFarSurface(int ox, int oz, const float* land, const float* water, FarSurface* out, float* minY,
                       float* maxY) {
  float lo = 1e30f, hi = -1e30f;
  for (int l = 0; l < HMF_LINES; l++) {
    // For example, l = 95 gives z = oz, the window's first row, and each line further adds 4
    // cells.
    const int z = oz + (l - HMF_REACH) * HMF_STEP;
    // Rows and columns wrap with the map mask, and an index is row << shift | column.
    const int rows[3] = {((z - 1) & HMAP_MASK) << HMAP_SHIFT, (z & HMAP_MASK) << HMAP_SHIFT,
                         ((z + 1) & HMAP_MASK) << HMAP_SHIFT};
    for (int k = 0; k < HMF_LINES; k++) {
      const int x = ox + (k - HMF_REACH) * HMF_STEP;
      const int cols[3] = {(x - 1) & HMAP_MASK, x & HMAP_MASK, (x + 1) & HMAP_MASK};
      // A 3 x 3 tent (1 2 1 by 1 2 1): the coarse grid does not pick single
      // cells' peaks as it follows the camera.
      float h = 0.0f, w = 0.0f;
      for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) {
          // The weights are 1, 2, 1 along each axis and sum to 16: 4 at the centre, 2 at the edges
          // and 1 at the corners.
          const float weight = float((1 + (i & 1)) * (1 + (j & 1)));
          const int c = rows[j] | cols[i];
          h += (land[c] + water[c]) * weight;
          w += water[c] * weight;
        }
      // The surface is the weighted land-plus-water height, lowered by 0.6; the water is the
      // weighted depth.
      const float surface = h * (1.0f / 16.0f) - HMF_LOWERING;
      *out++ = FarSurface{surface, w * (1.0f / 16.0f)};
      lo = std::min(lo, surface);
      hi = std::max(hi, surface);
    }
  }
  *minY = lo;
  *maxY = hi;
}

int hmfVisibleBlocks(const FarBlock* blocks, const D3DMatrix& vp, int ox, int oz, float minY, float maxY, int* out) {
  int count = 0;
  for (int i = 0; i < HMF_BLOCK_COUNT; i++) {
    const FarBlock& b = blocks[i];
    if (b.quads == 0) continue;
    // The box corners are in world cells: origin plus step * 4.
    const float xs[2] = {float(ox + b.k0 * HMF_STEP), float(ox + b.k1 * HMF_STEP)};
    const float ys[2] = {minY, maxY};
    const float zs[2] = {float(oz + b.l0 * HMF_STEP), float(oz + b.l1 * HMF_STEP)};
    // Bits of the planes each corner lies outside of; the block is out when
    // one plane has all eight corners outside.
    unsigned allOut = 0x3F;
    for (int c = 0; c < 8 && allOut; c++) {
      const float x = xs[c & 1], y = ys[(c >> 1) & 1], z = zs[c >> 2];
      float clip[4];
      // This is the row vector (x, y, z, 1) times vp, so clip component j sums column j.
      for (int j = 0; j < 4; j++) clip[j] = x * vp.m[0][j] + y * vp.m[1][j] + z * vp.m[2][j] + vp.m[3][j];
      const float w = clip[3];
      // The six bits are x < -w, x > w, y < -w, y > w, depth < 0 and depth > w.
      const unsigned outside = (clip[0] < -w ? 1u : 0u) | (clip[0] > w ? 2u : 0u) | (clip[1] < -w ? 4u : 0u) |
                               (clip[1] > w ? 8u : 0u) | (clip[2] < 0.0f ? 16u : 0u) | (clip[2] > w ? 32u : 0u);
      allOut &= outside;
    }
    // The test keeps any block it cannot prove outside, so some kept blocks may still be off
    // screen.
    if (!allOut) out[count++] = i;
  }
  return count;
}

void shutdownHmFarLand() {
  if (g_far.shader) release_shader(g_far.shader);
  if (g_far.vb) release_buffer(g_far.vb);
  if (g_far.ib) release_buffer(g_far.ib);
  if (g_far.vbSurface) release_buffer(g_far.vbSurface);
  g_far.shader = nullptr;
  // Nulling the handles means a second call releases nothing.
  g_far.vb = g_far.ib = g_far.vbSurface = nullptr;
}

void initHmFarLand() {
  // Calling shutdown first frees the buffers and shader of an earlier init; the declaration is
  // kept.
  shutdownHmFarLand();
  // Declarations live as long as the device's table; one is enough.
  if (!g_far.decl) g_far.decl = create_vertex_declaration(DECL_FAR);
  g_far.shader = load_shader("land.sh", "FAR\0");
  // 255 * 255 = 65025 vertices, so every vertex fits a 16-bit index.
  g_far.vb = create_vertex_buffer(HMF_VERTEX_COUNT * int(sizeof(FarVertex)), BUFFER_STATIC);
  g_far.ib = create_index_buffer(HMF_INDEX_COUNT, BUFFER_STATIC);
  g_far.vbSurface = create_vertex_buffer(HMF_VERTEX_COUNT * int(sizeof(FarSurface)), BUFFER_DYNAMIC);
  if (!g_far.vb || !g_far.ib || !g_far.vbSurface) fatal("Can't create land VB");
  FarVertex* v = static_cast<FarVertex*>(lock_buffer(g_far.vb, 0, 0));
  ASSERT(v);
  hmfFillFarVertices(v);
  unlock_buffer(g_far.vb);
  uint16_t* ip = static_cast<uint16_t*>(lock_buffer(g_far.ib, 0, 0));
  ASSERT(ip);
  // The block runs are written alongside the indices that they index into.
  hmfFillFarIndices(ip, g_blocks);
  unlock_buffer(g_far.ib);
}

void prepareHmFarLand(int ox, int oz, const float* land, const float* water) {
  // Without the surface buffer, which only init creates, nothing is prepared.
  if (!g_far.vbSurface || !hmf_enabled) return;
  FarSurface* vp = static_cast<FarSurface*>(lock_buffer(g_far.vbSurface, 0, 0));
  ASSERT(vp);
  hmfFillFarSurface(ox, oz, land, water, vp, &g_minY, &g_maxY);
  unlock_buffer(g_far.vbSurface);
}

void drawHmFarLand(int ox, int oz) {
  if (!g_far.shader || !hmf_enabled) return;
  // Register 17 carries the window origin and the step size.
  const float c17[4] = {float(ox), float(oz), float(HMF_STEP), 0.0f};
  set_vs_constants(17, c17, 1);
  set_vertex_declaration(g_far.decl);
  set_shader(g_far.shader);
  set_indices(g_far.ib);
  set_stream(0, g_far.vb, 0, sizeof(FarVertex));
  set_stream(1, g_far.vbSurface, 0, sizeof(FarSurface));
  D3DMatrix vp;
  get_view_projection(&vp);
  // Culling uses the surface range that prepareHmFarLand stored last.
  const int n = hmfVisibleBlocks(g_blocks, vp, ox, oz, g_minY, g_maxY, g_visible);
  for (int i = 0; i < n; i++) {
    const FarBlock& b = g_blocks[g_visible[i]];
    // Each visible block is one draw: its quads * 2 triangles starting at its first index.
    draw_indexed(D3DPT_TRIANGLELIST, 0, 0, HMF_VERTEX_COUNT, b.firstIndex, b.quads * 2);
  }
  // Stream 1 is unbound so later draws do not read the surface buffer.
  set_stream(1, nullptr, 0, 0);
}
