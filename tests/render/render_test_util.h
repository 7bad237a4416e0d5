// Shared fixture and helpers of the render layer tests: a hidden window with
// the device open at TEST_W x TEST_H for every test.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/d3d_render.h"

constexpr int TEST_W = 320;
constexpr int TEST_H = 240;

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static void* window();
};

struct ColorVertex {
  float x, y, z;
  uint32_t argb;
};

// Clip-space triangles in vertex colours, drawn with the test colour shader.
void drawColorTriangles(const ColorVertex* v, int vertexCount);
// An axis-aligned rectangle in clip space, wound clockwise on screen.
void drawColorRect(float x0, float y0, float x1, float y1, uint32_t argb, float z = 0.5f);

// Pixels as 0xAARRGGBB (the B, G, R, A bytes read as one little-endian word).
std::vector<uint32_t> readScene();
std::vector<uint32_t> readTexture(TextureHandle tex, int level = 0);
uint32_t* lockTexturePixels(TextureHandle tex, int* pitchPixels);

std::string appPath(const char* relative);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytes(const std::string& path);
