// Types and codes at the render layer's boundary.
//
// The layer keeps Direct3D 9's conventions and numbering so that the code
// above it reads as it would against that interface: format, pool, usage and
// primitive codes carry Direct3D's values, matrices are row-vector (a point is
// multiplied from the left, row 3 holds the translation), projection is
// left-handed with clip depth 0..1, and render targets and captures have their
// origin at the top left.
#pragma once
#include <cstdint>

using D3DFORMAT = uint32_t;
constexpr D3DFORMAT D3DFMT_UNKNOWN = 0;
constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
constexpr D3DFORMAT D3DFMT_G16R16 = 34;
constexpr D3DFORMAT D3DFMT_R16F = 111;
constexpr D3DFORMAT D3DFMT_G16R16F = 112;
constexpr D3DFORMAT D3DFMT_A16B16G16R16F = 113;
constexpr D3DFORMAT D3DFMT_R32F = 114;
constexpr D3DFORMAT D3DFMT_G32R32F = 115;
constexpr D3DFORMAT D3DFMT_A32B32G32R32F = 116;
constexpr D3DFORMAT makeFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr D3DFORMAT D3DFMT_DXT1 = makeFourCC('D', 'X', 'T', '1');
constexpr D3DFORMAT D3DFMT_DXT3 = makeFourCC('D', 'X', 'T', '3');
constexpr D3DFORMAT D3DFMT_DXT5 = makeFourCC('D', 'X', 'T', '5');

using D3DPOOL = uint32_t;
constexpr D3DPOOL D3DPOOL_DEFAULT = 0;
constexpr D3DPOOL D3DPOOL_MANAGED = 1;

constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;

using D3DPRIMITIVETYPE = uint32_t;
constexpr D3DPRIMITIVETYPE D3DPT_POINTLIST = 1;
constexpr D3DPRIMITIVETYPE D3DPT_LINELIST = 2;
constexpr D3DPRIMITIVETYPE D3DPT_LINESTRIP = 3;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLELIST = 4;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLESTRIP = 5;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLEFAN = 6;

// Result codes reported in "(code 0x%08X)" log lines.
constexpr uint32_t D3D_OK = 0;
constexpr uint32_t D3DERR_INVALIDCALL = 0x8876086C;
constexpr uint32_t D3DERR_OUTOFVIDEOMEMORY = 0x8876017C;
constexpr uint32_t D3DERR_NOTAVAILABLE = 0x8876086A;
constexpr uint32_t D3DERR_DEVICELOST = 0x88760868;

// Four rows of four floats, row-vector convention.
struct D3DMatrix {
  float m[4][4];
};

// Handles: pointers to entries of the layer's fixed tables. An entry's
// address never changes; what stands behind it may be re-made by a reset.
struct TextureEntry;
struct BufferEntry;
struct VertexDeclEntry;
struct ShaderEntry;
using TextureHandle = TextureEntry*;
using BufferHandle = BufferEntry*;
using VertexDeclHandle = VertexDeclEntry*;
using ShaderHandle = ShaderEntry*;

// The layer's compact vertex element record; an array of them ends with a
// record whose stream is VERTEX_ELEMENT_END.
struct VertexElement {
  int16_t offset;      // byte offset in the stream's vertex
  uint8_t stream;      // 0.., or VERTEX_ELEMENT_END
  uint8_t type;        // VET_* code
  uint8_t usage;       // VEU_* code
  uint8_t usageIndex;
};
static_assert(sizeof(VertexElement) == 6, "element records are 6 bytes");
constexpr uint8_t VERTEX_ELEMENT_END = 255;

// Element type codes.
constexpr uint8_t VET_FLOAT1 = 1;
constexpr uint8_t VET_FLOAT2 = 2;
constexpr uint8_t VET_FLOAT3 = 3;
constexpr uint8_t VET_FLOAT4 = 4;
constexpr uint8_t VET_D3DCOLOR = 5;  // 32-bit ARGB, reaches the shader as normalised (r, g, b, a)
constexpr uint8_t VET_SHORT2 = 6;
constexpr uint8_t VET_SHORT4 = 7;

// Usage codes.
constexpr uint8_t VEU_POSITION = 0;
constexpr uint8_t VEU_NORMAL = 1;
constexpr uint8_t VEU_COLOR = 2;
constexpr uint8_t VEU_TEXCOORD = 3;
constexpr uint8_t VEU_TANGENT = 4;  // every other code

// Texture kind codes for create_render_texture.
constexpr int TEX_KIND_A8R8G8B8 = 1;
constexpr int TEX_KIND_G16R16 = 2;
constexpr int TEX_KIND_R16F = 3;
constexpr int TEX_KIND_G16R16F = 4;
constexpr int TEX_KIND_A16B16G16R16F = 5;
constexpr int TEX_KIND_R32F = 6;
constexpr int TEX_KIND_G32R32F = 7;
constexpr int TEX_KIND_A32B32G32R32F = 8;

// Texture addressing codes.
constexpr int TEX_ADDRESS_WRAP = 0;
constexpr int TEX_ADDRESS_BORDER = 2;
constexpr int TEX_ADDRESS_CLAMP = 1;  // every other code

// Buffer flags: bit 0 set is a static (managed, written once) buffer.
constexpr uint32_t BUFFER_STATIC = 1;
constexpr uint32_t BUFFER_DYNAMIC = 0;
