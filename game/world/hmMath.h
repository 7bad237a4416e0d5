// Small numeric helpers shared by the world code and everything that maps
// continuous positions onto map cells.
#pragma once
#include <cstdint>

// True floor of v as an int, for every finite v in int range (values
// outside it saturate, NaN gives 0: never undefined behaviour).
// Positions land exactly on integers very often (droplets, camera, missiles),
// so this must be exact there: truncate, then step down for negative
// non-integers. No float "round half" tricks: those fail on odd integers.
inline int floor_to_int(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) return v > 0.0 ? 2147483647 : (v < 0.0 ? (-2147483647 - 1) : 0);
  int i = (int)v;
  return i - (int)(v < (double)i);
}
inline int floor_to_int(float v) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return floor_to_int((double)v);
  int i = (int)v;
  return i - (int)(v < (float)i);
}

// Four floats, used for colours (R, G, B, A) and the generator's vector draws.
struct Float4 {
  float x, y, z, w;
};
