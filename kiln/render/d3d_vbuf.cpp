// Vertex and index buffers and vertex declarations.
//
// A declaration is a vertex array object whose attribute formats come from
// the element records; the attribute of (usage, usage index) sits at the
// location the shader prelude names. Streams are device state: at each draw
// the current declaration gets the current streams, their strides, the
// per-instance divisor of stream 1, and the index buffer.
#include "render/d3d_internal.h"

namespace {

// Fixed tables, one for vertex buffers and one for index buffers. Handles are addresses of their
// entries, so a handle stays valid while a reset destroys and re-makes the GL buffer behind it.
BufferEntry g_vertexBuffers[MAX_BUFFERS];
BufferEntry g_indexBuffers[MAX_BUFFERS];
VertexDeclEntry g_decls[MAX_VDECLS];

// One vertex stream: the bound buffer with its byte offset and stride, as set_stream records them
// and vertex_state_apply reads them at each draw.
struct Stream {
  BufferHandle vb;
  int offset, stride;
};
Stream g_streams[MAX_STREAMS];
BufferHandle g_indices = nullptr;
VertexDeclHandle g_decl = nullptr;

// A dynamic buffer destroyed for a reset has buf 0 but resetMark set, so its slot is kept and its
// handle comes back intact.
bool isFree(const BufferEntry& b) { return b.buf == 0 && !b.resetMark; }

uint32_t makeBuffer(BufferEntry* b) {
  if (!g_dev.open || b->size <= 0) return D3DERR_INVALIDCALL;
  // Clears any earlier error so that the check after the allocation reports only this buffer's
  // failure.
  gl_result();
  GLuint buf = 0;
  glCreateBuffers(1, &buf);
  glNamedBufferData(buf, b->size, nullptr, (b->flags & BUFFER_STATIC) ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
  if (uint32_t code = gl_result()) {
    glDeleteBuffers(1, &buf);
    return code;
  }
  b->buf = buf;
  // Raised only on success; destroyBuffer lowers it by the same size whenever the entry had a GL
  // buffer.
  g_dev.trackedBytes += uint64_t(b->size);
  return D3D_OK;
}

// A still-mapped buffer is unmapped before it is deleted. When the context is unusable the GL
// calls are skipped, but trackedBytes is still lowered so the count stays balanced.
void destroyBuffer(BufferEntry* b) {
  if (b->buf) {
    if (b->locked && gl_usable()) glUnmapNamedBuffer(b->buf);
    if (gl_usable()) glDeleteBuffers(1, &b->buf);
    g_dev.trackedBytes -= uint64_t(b->size);
  }
  b->buf = 0;
  b->locked = false;
}

BufferHandle createBuffer(BufferEntry* table, int bytes, uint32_t flags, bool isIndex) {
  bool device = g_dev.open;
  ASSERT(device);
  BufferEntry* b = nullptr;
  for (int i = 0; i < MAX_BUFFERS; i++)
    if (isFree(table[i])) {
      b = &table[i];
      break;
    }
  if (!b) {
    logLine(isIndex ? "reached MAX_BUFFERS for IB" : "reached MAX_BUFFERS for VB");
    return nullptr;
  }
  *b = BufferEntry{};
  b->size = bytes;
  b->flags = flags;
  b->isIndex = isIndex;
  if (uint32_t code = makeBuffer(b)) {
    logLine(isIndex ? "error creating IB (code 0x%08X)" : "error creating VB (code 0x%08X)", code);
    *b = BufferEntry{};
    return nullptr;
  }
  return b;
}

int countUsed(const BufferEntry* table) {
  int n = 0;
  // Entries waiting for recreation count as used.
  for (int i = 0; i < MAX_BUFFERS; i++) n += !isFree(table[i]);
  return n;
}

void releaseDynamic(BufferEntry* table) {
  for (int i = 0; i < MAX_BUFFERS; i++)
    if (table[i].buf && !(table[i].flags & BUFFER_STATIC)) {
      destroyBuffer(&table[i]);
      table[i].resetMark = true;
    }
}

void recreateDynamic(BufferEntry* table) {
  for (int i = 0; i < MAX_BUFFERS; i++) {
    BufferEntry& b = table[i];
    if (!b.resetMark) continue;
    b.resetMark = false;
    // The storage comes back empty, so the users refill it. A failed rebuild clears the entry, and
    // lock_buffer on its handle then returns null.
    if (uint32_t code = makeBuffer(&b)) {
      logLine(b.isIndex ? "error creating IB (code 0x%08X)" : "error creating VB (code 0x%08X)", code);
      b = BufferEntry{};
    }
  }
}

void releaseAll(BufferEntry* table) {
  for (int i = 0; i < MAX_BUFFERS; i++) {
    destroyBuffer(&table[i]);
    table[i] = BufferEntry{};
  }
}

}  // namespace

BufferHandle create_vertex_buffer(int bytes, uint32_t flags) { return createBuffer(g_vertexBuffers, bytes, flags, false); }

BufferHandle create_index_buffer(int indexCount, uint32_t flags) {
  // Two bytes per index: 300 indices make a 600-byte buffer.
  return createBuffer(g_indexBuffers, indexCount * 2, flags, true);
}

void release_buffer(BufferHandle buf) {
  if (!buf) return;
  // The buffer is dropped from every stream and from the index binding before its entry is
  // cleared, so no draw reaches it through stale state.
  for (Stream& s : g_streams)
    if (s.vb == buf) s.vb = nullptr;
  if (g_indices == buf) g_indices = nullptr;
  destroyBuffer(buf);
  *buf = BufferEntry{};
}

void* lock_buffer(BufferHandle buf, int offset, int bytes) {
  if (!buf || !buf->buf || buf->locked) return nullptr;
  if (offset == 0 && bytes == 0) bytes = buf->size;
  // Checking offset against size - bytes avoids overflowing offset + bytes. On a 4096-byte buffer,
  // lock(0, 0) maps all 4096 bytes, and lock(4000, 200) fails because 4000 > 3896.
  if (offset < 0 || bytes <= 0 || offset > buf->size - bytes) return nullptr;
  // A dynamic lock discards: the driver hands out fresh memory while draws
  // still read the old contents.
  GLbitfield access = GL_MAP_WRITE_BIT;
  if (!(buf->flags & BUFFER_STATIC)) access |= GL_MAP_INVALIDATE_BUFFER_BIT;
  void* p = glMapNamedBufferRange(buf->buf, offset, bytes, access);
  // A failed map leaves the buffer unlocked.
  buf->locked = p != nullptr;
  return p;
}

void unlock_buffer(BufferHandle buf) {
  if (!buf || !buf->buf || !buf->locked) return;
  glUnmapNamedBuffer(buf->buf);
  buf->locked = false;
}

void set_stream(int stream, BufferHandle vb, int offset, int stride) {
  if (stream < 0 || stream >= MAX_STREAMS) return;
  // A null buffer clears the whole record, offset and stride included.
  g_streams[stream] = vb ? Stream{vb, offset, stride} : Stream{};
}

void set_indices(BufferHandle ib) { g_indices = ib; }

int vertex_buffer_count() { return countUsed(g_vertexBuffers); }
int index_buffer_count() { return countUsed(g_indexBuffers); }

VertexDeclHandle create_vertex_declaration(const VertexElement* elements) {
  VertexDeclEntry* d = nullptr;
  for (VertexDeclEntry& e : g_decls)
    if (!e.vao) {
      d = &e;
      break;
    }
  if (!d) fatal("reached maximum vertex declaration count");
  // Converted first, as the end marker needs a slot of its own.
  VertexElement converted[MAX_VDECL_LEN];
  int i = 0;
  // Copies up to and including the end marker. At the break, i is the marker's index, which equals
  // the number of real elements.
  for (;; i++) {
    ASSERT(i<MAX_VDECL_LEN);
    converted[i] = elements[i];
    if (elements[i].stream == VERTEX_ELEMENT_END) break;
  }
  gl_result();
  GLuint vao = 0;
  glCreateVertexArrays(1, &vao);
  uint32_t streamMask = 0;
  uint32_t code = vao ? D3D_OK : D3DERR_INVALIDCALL;
  for (int k = 0; k < i && code == D3D_OK; k++) {
    const VertexElement& e = converted[k];
    // Every usage code above TEXCOORD shares the tangent location.
    int usage = e.usage <= VEU_TEXCOORD ? e.usage : VEU_TANGENT;
    int loc = vertex_attrib_location(usage, e.usageIndex);
    if (loc < 0 || e.stream >= MAX_STREAMS || e.offset < 0) {
      code = D3DERR_INVALIDCALL;
      break;
    }
    GLint size = 0;
    GLenum type = GL_FLOAT;
    GLboolean normalized = GL_FALSE;
    switch (e.type) {
      case VET_FLOAT1: size = 1; break;
      case VET_FLOAT2: size = 2; break;
      case VET_FLOAT3: size = 3; break;
      case VET_FLOAT4: size = 4; break;
      // With GL_BGRA as the size, GL reads the little-endian ARGB word's bytes in B, G, R, A order
      // and hands the shader (r, g, b, a) normalised to 0..1.
      case VET_D3DCOLOR: size = GL_BGRA, type = GL_UNSIGNED_BYTE, normalized = GL_TRUE; break;
      case VET_SHORT2: size = 2, type = GL_SHORT; break;
      case VET_SHORT4: size = 4, type = GL_SHORT; break;
      default: continue;  // unused element
    }
    glEnableVertexArrayAttrib(vao, loc);
    glVertexArrayAttribFormat(vao, loc, size, type, normalized, GLuint(e.offset));
    glVertexArrayAttribBinding(vao, loc, e.stream);
    // The mask names the streams this declaration reads. vertex_state_apply binds only these
    // streams and requires each one to be set.
    streamMask |= 1u << e.stream;
  }
  // A single check covers the errors of all the attribute calls above.
  if (code == D3D_OK) code = gl_result();
  if (code) {
    if (vao) glDeleteVertexArrays(1, &vao);
    fatal("failed to create vertex declaration (code 0x%08X)", code);
  }
  d->vao = vao;
  d->count = i;
  d->streamMask = streamMask;
  return d;
}

void set_vertex_declaration(VertexDeclHandle decl) { g_decl = decl; }

// Returns false when a stream the declaration reads, or the index buffer of an indexed draw, is
// missing, freed or still mapped. The divisor is written at every draw because the VAO keeps it:
// stream 1 steps once per instance only while instanceCount is above 0.
bool vertex_state_apply(bool indexed) {
  if (!g_decl || !g_decl->vao) return false;
  GLuint vao = g_decl->vao;
  for (int s = 0; s < MAX_STREAMS; s++) {
    if (!(g_decl->streamMask & (1u << s))) continue;
    const Stream& st = g_streams[s];
    if (!st.vb || !st.vb->buf || st.vb->locked) return false;
    glVertexArrayVertexBuffer(vao, s, st.vb->buf, st.offset, st.stride);
    glVertexArrayBindingDivisor(vao, s, s == 1 && g_dev.instanceCount > 0 ? 1 : 0);
  }
  if (indexed) {
    if (!g_indices || !g_indices->buf || g_indices->locked) return false;
    glVertexArrayElementBuffer(vao, g_indices->buf);
  }
  glBindVertexArray(vao);
  return true;
}

void buffers_unbind() {
  // Only the bindings are cleared; the buffers themselves are untouched.
  for (Stream& s : g_streams) s = Stream{};
  g_indices = nullptr;
}

void buffers_release_dynamic() {
  releaseDynamic(g_vertexBuffers);
  releaseDynamic(g_indexBuffers);
}

void buffers_recreate_dynamic() {
  recreateDynamic(g_vertexBuffers);
  recreateDynamic(g_indexBuffers);
}

void buffers_release_all() {
  buffers_unbind();
  releaseAll(g_vertexBuffers);
  releaseAll(g_indexBuffers);
}

void vdecls_release_all() {
  for (VertexDeclEntry& d : g_decls) {
    // Clearing g_decl makes vertex_state_apply refuse draws until a new declaration is set.
    if (d.vao && gl_usable()) glDeleteVertexArrays(1, &d.vao);
    d = VertexDeclEntry{};
  }
  g_decl = nullptr;
}
