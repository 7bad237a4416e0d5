// Vector and matrix helpers of the game simulation.
//
// Vectors are four floats (x, y, z, w): positions carry w = 1, directions
// w = 0. Matrices are four rows in the row-vector convention; a camera keeps
// its sideways axis in row 0, up in row 1, viewing direction in row 2 and
// its position in row 3.
#pragma once
#include <cmath>

#include "hmMath.h"

using Vec4 = Float4;

struct Matrix4 {
  Vec4 row[4];
};

inline Vec4 vec4(float x, float y, float z, float w) { return Vec4{x, y, z, w}; }
inline Vec4 operator+(Vec4 a, Vec4 b) { return Vec4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vec4 operator-(Vec4 a, Vec4 b) { return Vec4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vec4 operator*(Vec4 a, float s) { return Vec4{a.x * s, a.y * s, a.z * s, a.w * s}; }
inline Vec4 operator*(float s, Vec4 a) { return a * s; }
inline Vec4 operator/(Vec4 a, float s) { return Vec4{a.x / s, a.y / s, a.z / s, a.w / s}; }
inline Vec4& operator+=(Vec4& a, Vec4 b) { return a = a + b; }
inline bool operator==(Vec4 a, Vec4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Length over x, y, z only (w is a tag, not a coordinate).
inline float length3(Vec4 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline float distanceSq3(Vec4 a, Vec4 b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}
// All four components divided by the x, y, z length; the zero vector stays zero.
inline Vec4 normalize3(Vec4 v) {
  const float len = length3(v);
  if (len == 0.0f) return Vec4{0, 0, 0, 0};
  return Vec4{v.x / len, v.y / len, v.z / len, v.w / len};
}
// Interpolates from a (f = 0) to b (f = 1); f may leave [0, 1] to extrapolate.
inline Vec4 lerp4(Vec4 a, Vec4 b, float f) { return a + (b - a) * f; }
