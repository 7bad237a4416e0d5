// Vertex and index buffers and vertex declarations.
#pragma once
#include "render/d3d_types.h"

constexpr int MAX_BUFFERS = 1000;
constexpr int MAX_VDECLS = 64;
constexpr int MAX_VDECL_LEN = 32;  // converted elements including the end marker

// A table entry (vertex and index tables alike). buf == 0 and !resetMark
// marks a free entry.
struct BufferEntry {
  unsigned buf;   // GL buffer name
  int size;       // bytes
  uint32_t flags; // BUFFER_STATIC or BUFFER_DYNAMIC
  bool resetMark;
  bool isIndex;
  bool locked;
};

struct VertexDeclEntry {
  unsigned vao;  // 0 marks a free entry
  int count;     // converted elements
  uint32_t streamMask;
};

BufferHandle create_vertex_buffer(int bytes, uint32_t flags);
// 16-bit indices; the size is 2 x count.
BufferHandle create_index_buffer(int indexCount, uint32_t flags);
void release_buffer(BufferHandle buf);
// Static buffers keep their contents; dynamic ones are discarded at every
// lock, so their users refill what they draw. Offset 0 and bytes 0 lock all.
void* lock_buffer(BufferHandle buf, int offset = 0, int bytes = 0);
void unlock_buffer(BufferHandle buf);
void set_stream(int stream, BufferHandle vb, int offset, int stride);
void set_indices(BufferHandle ib);
int vertex_buffer_count();
int index_buffer_count();

VertexDeclHandle create_vertex_declaration(const VertexElement* elements);
void set_vertex_declaration(VertexDeclHandle decl);
