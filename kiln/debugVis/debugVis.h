// Debug drawing: an immediate-mode drawer of coloured world-space triangles
// and lines, batched into one dynamic vertex buffer and drawn depth-tested
// inside the scene pass with the shader "debug_vis.sh". The game draws its
// missiles with it as solid cubes.
#pragma once
#include <cstdint>

constexpr int DEBUG_VIS_BUFFER_BYTES = 65536;
constexpr int DEBUG_VIS_VERTEX_BYTES = 16;
constexpr int DEBUG_VIS_MAX_VERTICES = DEBUG_VIS_BUFFER_BYTES / DEBUG_VIS_VERTEX_BYTES;  // 4096

struct DebugVec {
  float x, y, z;
};

struct DebugVertex {
  float x, y, z;
  uint32_t color;  // ARGB
};
static_assert(sizeof(DebugVertex) == DEBUG_VIS_VERTEX_BYTES, "debug vertices are 16 bytes");

enum DebugPrimKind { DEBUG_TRIANGLES, DEBUG_LINES };

// World initialisation: vertex format, shader, buffer; fatal "can't create
// debugVis vertex buffer" when the buffer cannot be made.
void initDebugVis();
// Frees the buffer and the shader; must run while the device is open.
void releaseDebugVis();

void debugVisBegin();
void debugVisFlush();
void debugVisEnd();

void debugVisTriangle(DebugVec a, DebugVec b, DebugVec c, uint32_t colorA, uint32_t colorB, uint32_t colorC);
void debugVisLine(DebugVec a, DebugVec b, uint32_t colorA, uint32_t colorB);
void debugVisSolidCube(DebugVec centre, float halfSize, uint32_t color);
void debugVisWireBox(DebugVec cornerA, DebugVec cornerB, uint32_t color);
void debugVisAxes(DebugVec origin, float length, uint32_t color);

// What the batch does on the device; tests put plain memory behind it.
struct DebugVisBackend {
  void (*beginState)();
  DebugVertex* (*lock)();  // room for DEBUG_VIS_MAX_VERTICES vertices
  void (*unlockAndDraw)(DebugPrimKind kind, int primitiveCount);
  void (*endState)();
};
void setDebugVisBackend(const DebugVisBackend* backend);  // null: the render layer
bool debugVisBatchOpen();
