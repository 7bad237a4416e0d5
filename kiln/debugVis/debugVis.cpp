/*
 * Batches coloured triangles and lines into one locked vertex buffer through a swappable backend.
 * debugVisBegin sets the device state and locks, each draw call writes its vertices at the slot
 * reserve hands out, and debugVisFlush or debugVisEnd unlock and draw what was written. A batch
 * holds one primitive kind at a time, so switching between triangles and lines, or filling the
 * buffer, draws the batch and relocks. Calls must come as begin, draws, end; the asserts check
 * that a batch is open or closed as each step needs. initDebugVis creates the declaration, shader
 * and buffer the device backend draws with, and releaseDebugVis frees the buffer and shader.
 */
#include "debugVis/debugVis.h"

#include <algorithm>

#include "misc/log.h"
#include "render/d3d_render.h"

namespace {

constexpr int TRIANGLE_VERTICES = 3;
constexpr int LINE_VERTICES = 2;

// vbPtr is non-null exactly while a batch is open; count is in primitives, so the write position
// is count times the vertices per primitive of kind.
struct DebugVisState {
  ShaderHandle shader;
  BufferHandle vertexBuffer;
  VertexDeclHandle vertexDecl;
  DebugVertex* vbPtr;
  DebugPrimKind kind;
  int count;  // primitives written
};
DebugVisState g_dv = {};

// Position as three floats at offset 0 and colour at offset 12, matching the 16-byte DebugVertex.
const VertexElement DEBUG_ELEMENTS[] = {
    {0, 0, VET_FLOAT3, VEU_POSITION, 0},
    {12, 0, VET_D3DCOLOR, VEU_COLOR, 0},
    {0, VERTEX_ELEMENT_END, 0, 0, 0},
};

void deviceBeginState() {
  set_vertex_declaration(g_dv.vertexDecl);
  set_stream(0, g_dv.vertexBuffer, 0, DEBUG_VIS_VERTEX_BYTES);
  set_shader(g_dv.shader);
  // Culling is off so triangles show whatever their winding; deviceEndState turns it back on.
  set_cull(false);
}
DebugVertex* deviceLock() { return (DebugVertex*)lock_buffer(g_dv.vertexBuffer); }
void deviceUnlockAndDraw(DebugPrimKind kind, int count) {
  unlock_buffer(g_dv.vertexBuffer);
  // An empty batch is only unlocked, with no draw.
  if (count > 0) draw_prim(kind == DEBUG_TRIANGLES ? D3DPT_TRIANGLELIST : D3DPT_LINELIST, 0, count);
}
void deviceEndState() { set_cull(true); }

const DebugVisBackend DEVICE_BACKEND = {deviceBeginState, deviceLock, deviceUnlockAndDraw, deviceEndState};
const DebugVisBackend* g_backend = &DEVICE_BACKEND;

int verticesPer(DebugPrimKind kind) { return kind == DEBUG_TRIANGLES ? TRIANGLE_VERTICES : LINE_VERTICES; }

// Room for one more primitive of the kind: flushes at a change of kind or
// when the buffer is full.
DebugVertex* reserve(DebugPrimKind kind) {
  const DebugVertex* vbPtr = g_dv.vbPtr;
  ASSERT(vbPtr);
  const int n = verticesPer(kind);
  // With 4096 vertices, triangles flush when count reaches 1365 (1366*3 = 4098) and lines when
  // count reaches 2048 (2049*2 = 4098).
  if (g_dv.kind != kind || (g_dv.count + 1) * n > DEBUG_VIS_MAX_VERTICES) {
    debugVisFlush();
    // The kind changes only after the flush, which drew the written primitives as the old kind.
    g_dv.kind = kind;
  }
  DebugVertex* v = g_dv.vbPtr + g_dv.count * n;
  g_dv.count++;
  return v;
}

DebugVertex vertex(DebugVec p, uint32_t color) { return DebugVertex{p.x, p.y, p.z, color}; }

}  // namespace

void initDebugVis() {
  g_dv.vertexDecl = create_vertex_declaration(DEBUG_ELEMENTS);
  g_dv.shader = load_shader("debug_vis.sh", nullptr);
  g_dv.vertexBuffer = create_vertex_buffer(DEBUG_VIS_BUFFER_BYTES, BUFFER_DYNAMIC);
  if (!g_dv.vertexBuffer) fatal("can't create debugVis vertex buffer");
}

void releaseDebugVis() {
  if (g_dv.vbPtr && g_dv.vertexBuffer) unlock_buffer(g_dv.vertexBuffer);
  if (g_dv.vertexBuffer) release_buffer(g_dv.vertexBuffer);
  if (g_dv.shader) release_shader(g_dv.shader);
  // Zeroing the state also drops the pointer of any open batch.
  g_dv = DebugVisState{};
}

// Null restores the device backend.
void setDebugVisBackend(const DebugVisBackend* backend) { g_backend = backend ? backend : &DEVICE_BACKEND; }
bool debugVisBatchOpen() { return g_dv.vbPtr != nullptr; }

void debugVisBegin() {
  const DebugVertex* vbPtr = g_dv.vbPtr;
  ASSERT(!vbPtr);
  g_backend->beginState();
  g_dv.vbPtr = g_backend->lock();
  ASSERT(g_dv.vbPtr);
  // Triangles are the starting kind; a first line call flushes the empty batch, which draws
  // nothing, and switches.
  g_dv.kind = DEBUG_TRIANGLES;
  g_dv.count = 0;
}

void debugVisFlush() {
  const DebugVertex* vbPtr = g_dv.vbPtr;
  ASSERT(vbPtr);
  g_backend->unlockAndDraw(g_dv.kind, g_dv.count);
  g_dv.count = 0;
  g_dv.vbPtr = g_backend->lock();
  ASSERT(g_dv.vbPtr);
}

void debugVisEnd() {
  const DebugVertex* vbPtr = g_dv.vbPtr;
  ASSERT(vbPtr);
  g_backend->unlockAndDraw(g_dv.kind, g_dv.count);
  g_dv.vbPtr = nullptr;
  g_dv.count = 0;
  g_backend->endState();
}

void debugVisTriangle(DebugVec a, DebugVec b, DebugVec c, uint32_t colorA, uint32_t colorB, uint32_t colorC) {
  DebugVertex* v = reserve(DEBUG_TRIANGLES);
  v[0] = vertex(a, colorA);
  v[1] = vertex(b, colorB);
  v[2] = vertex(c, colorC);
}

void debugVisLine(DebugVec a, DebugVec b, uint32_t colorA, uint32_t colorB) {
  DebugVertex* v = reserve(DEBUG_LINES);
  v[0] = vertex(a, colorA);
  v[1] = vertex(b, colorB);
}

void debugVisSolidCube(DebugVec c, float h, uint32_t color) {
  // Corner i has x, y, z at +h where bits 0, 1, 2 of i are set.
  DebugVec p[8];
  for (int i = 0; i < 8; i++)
    p[i] = DebugVec{c.x + ((i & 1) ? h : -h), c.y + ((i & 2) ? h : -h), c.z + ((i & 4) ? h : -h)};
  // Each face lists its four corners in order around it and is split along its first diagonal into
  // two triangles, twelve in all.
  static const int FACES[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : FACES) {
    debugVisTriangle(p[f[0]], p[f[1]], p[f[2]], color, color, color);
    debugVisTriangle(p[f[0]], p[f[2]], p[f[3]], color, color, color);
  }
}

void debugVisWireBox(DebugVec a, DebugVec b, uint32_t color) {
  const DebugVec lo = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  const DebugVec hi = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  DebugVec p[8];
  // Index bits choose hi or lo per axis; the loop below draws each edge once, from the corner with
  // the bit clear, so 8 corners times 3 bits yield 12 lines.
  for (int i = 0; i < 8; i++) p[i] = DebugVec{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
  // Every pair of corners that differ in one bit is an edge.
  for (int i = 0; i < 8; i++)
    for (int bit = 1; bit < 8; bit <<= 1)
      if (!(i & bit)) debugVisLine(p[i], p[i | bit], color, color);
}

void debugVisAxes(DebugVec o, float length, uint32_t color) {
  // Three lines of the given length along +x, +y and +z from the origin, all in one colour.
  debugVisLine(o, DebugVec{o.x + length, o.y, o.z}, color, color);
  debugVisLine(o, DebugVec{o.x, o.y + length, o.z}, color, color);
  debugVisLine(o, DebugVec{o.x, o.y, o.z + length}, color, color);
}
