// The wrapped world beyond the terrain window: a coarse grid drawn with the
// land's shading. See hmFarLand.h.
#include "hmFarLand.h"

#include "misc/log.h"
#include "render/d3d_render.h"

namespace {

struct FarGpu {
  VertexDeclHandle decl;
  ShaderHandle shader;
  BufferHandle vb, ib;
};
FarGpu g_far;

constexpr int HEIGHT_STAGE = 5;
constexpr VertexElement DECL_FAR[] = {
    {0, 0, VET_SHORT2, VEU_POSITION, 0},
    {0, VERTEX_ELEMENT_END, 0, 0, 0},
};

}  // namespace

void hmfFillFarVertices(FarVertex* out) {
  for (int l = 0; l < HMF_LINES; l++)
    for (int k = 0; k < HMF_LINES; k++) *out++ = FarVertex{int16_t(k - HMF_REACH), int16_t(l - HMF_REACH)};
}

int hmfFillFarIndices(uint16_t* out) {
  int n = 0;
  for (int row = 0; row < HMF_LINES - 1; row++) {
    const int l = row - HMF_REACH;
    const bool holeRow = l >= HMF_HOLE_FIRST && l < HMF_HOLE_END;
    for (int col = 0; col < HMF_LINES - 1; col++) {
      const int k = col - HMF_REACH;
      if (holeRow && k >= HMF_HOLE_FIRST && k < HMF_HOLE_END) continue;
      const int v = row * HMF_LINES + col;
      out[n++] = uint16_t(v);
      out[n++] = uint16_t(v + HMF_LINES);
      out[n++] = uint16_t(v + 1);
      out[n++] = uint16_t(v + 1);
      out[n++] = uint16_t(v + HMF_LINES);
      out[n++] = uint16_t(v + HMF_LINES + 1);
    }
  }
  return n;
}

void shutdownHmFarLand() {
  if (g_far.shader) release_shader(g_far.shader);
  if (g_far.vb) release_buffer(g_far.vb);
  if (g_far.ib) release_buffer(g_far.ib);
  g_far.shader = nullptr;
  g_far.vb = g_far.ib = nullptr;
}

void initHmFarLand() {
  shutdownHmFarLand();
  // Declarations live as long as the device's table; one is enough.
  if (!g_far.decl) g_far.decl = create_vertex_declaration(DECL_FAR);
  g_far.shader = load_shader("land.sh", "FAR\0");
  g_far.vb = create_vertex_buffer(HMF_VERTEX_COUNT * int(sizeof(FarVertex)), BUFFER_STATIC);
  g_far.ib = create_index_buffer(HMF_INDEX_COUNT, BUFFER_STATIC);
  if (!g_far.vb || !g_far.ib) fatal("Can't create land VB");
  FarVertex* v = static_cast<FarVertex*>(lock_buffer(g_far.vb, 0, 0));
  ASSERT(v);
  hmfFillFarVertices(v);
  unlock_buffer(g_far.vb);
  uint16_t* ip = static_cast<uint16_t*>(lock_buffer(g_far.ib, 0, 0));
  ASSERT(ip);
  hmfFillFarIndices(ip);
  unlock_buffer(g_far.ib);
}

void drawHmFarLand(int ox, int oz, TextureHandle heightTexture) {
  if (!g_far.shader) return;
  set_texture(HEIGHT_STAGE, heightTexture);
  set_texture_address(HEIGHT_STAGE, TEX_ADDRESS_WRAP);
  set_texture_filter(HEIGHT_STAGE, true);
  const float c17[4] = {float(ox), float(oz), float(HMF_STEP), HMF_LOWERING};
  set_vs_constants(17, c17, 1);
  set_vertex_declaration(g_far.decl);
  set_shader(g_far.shader);
  set_indices(g_far.ib);
  set_stream(0, g_far.vb, 0, sizeof(FarVertex));
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, HMF_VERTEX_COUNT, 0, HMF_INDEX_COUNT / 3);
  set_texture(HEIGHT_STAGE, nullptr);
}
