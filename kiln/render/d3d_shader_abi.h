// What the render layer and the shader-cache tool agree on about the GLSL
// programs stored in cache files.
//
// Each stage's text is: the version line, the variant's defines, the prelude
// below, the shader source's common part and its stage section, and the
// epilogue. The prelude declares the constant registers (vertex c0..c255 as
// vc[], pixel c0..c223 as pc[]), which the layer keeps as device state across
// shader changes, the vertex attribute locations by usage, and renames the
// source's main so that the epilogue can add what Direct3D 9 does outside the
// shader:
// - vertex: pixel centres at integer window coordinates. Shifting the output
//   by half a pixel (d3d_pixel_offset, set per target by the layer) makes the
//   half-texel constants of the callers hit texel centres as they would there;
// - pixel: the fixed-function alpha test (d3d_alpha_test = (on, reference)).
// Samplers are declared by the sources as layout(binding = N) for register sN.
#pragma once

constexpr int VS_CONSTANT_REGISTERS = 256;
constexpr int PS_CONSTANT_REGISTERS = 224;
constexpr int MAX_SAMPLER_STAGES = 16;

// Attribute locations: position 0..3, normal 4..5, colour 6..7,
// texcoord 8..13, tangent 14..15.
constexpr int VERTEX_ATTRIB_COUNT = 16;
inline int vertex_attrib_location(int usage, int usageIndex) {
  static const int base[5] = {0, 4, 6, 8, 14};
  static const int count[5] = {4, 2, 2, 6, 2};
  if (usage < 0 || usage > 4 || usageIndex < 0 || usageIndex >= count[usage]) return -1;
  return base[usage] + usageIndex;
}

inline constexpr const char SHADER_VERSION_LINE[] = "#version 450 core\n";

inline constexpr const char SHADER_VS_PRELUDE[] =
    "#define POSITION0 0\n#define POSITION1 1\n#define POSITION2 2\n#define POSITION3 3\n"
    "#define NORMAL0 4\n#define NORMAL1 5\n#define COLOR0 6\n#define COLOR1 7\n"
    "#define TEXCOORD0 8\n#define TEXCOORD1 9\n#define TEXCOORD2 10\n#define TEXCOORD3 11\n"
    "#define TEXCOORD4 12\n#define TEXCOORD5 13\n#define TANGENT0 14\n#define TANGENT1 15\n"
    "uniform vec4 vc[256];\n"
    "uniform vec2 d3d_pixel_offset;\n"
    "#define main d3d_user_main\n"
    "#line 1\n";

inline constexpr const char SHADER_VS_EPILOGUE[] =
    "\n#undef main\n"
    "void main() {\n"
    "  d3d_user_main();\n"
    "  gl_Position.xy += d3d_pixel_offset * gl_Position.w;\n"
    "}\n";

inline constexpr const char SHADER_PS_PRELUDE[] =
    "uniform vec4 pc[224];\n"
    "uniform vec2 d3d_alpha_test;\n"
    "layout(location = 0) out vec4 oC0;\n"
    "#define main d3d_user_main\n"
    "#line 1\n";

inline constexpr const char SHADER_PS_EPILOGUE[] =
    "\n#undef main\n"
    "void main() {\n"
    "  d3d_user_main();\n"
    "  if (d3d_alpha_test.x > 0.5 && floor(clamp(oC0.a, 0.0, 1.0) * 255.0 + 0.5) < d3d_alpha_test.y) discard;\n"
    "}\n";

// Cache file header.
constexpr unsigned SHADER_CACHE_MAGIC = 0x20100715u;
