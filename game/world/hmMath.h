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

// Sine and cosine of the generator's angles, computed with plain IEEE double
// operations only (quadrant reduction and Taylor polynomials): the same bits
// on every x86-64 machine, unlike the library's CPU-specific variants, so a
// seed gives the same world everywhere. Accurate to about 1e-16 for |x| < 1e5.
inline void sincos_det(double x, double& s, double& c) {
  constexpr double TWO_OVER_PI = 0.6366197723675814;
  constexpr double PIO2_HI = 1.5707963267341256;  // 33 significant bits: k * PIO2_HI is exact
  constexpr double PIO2_LO = 6.077100506506192e-11;
  constexpr double ROUND_SHIFT = 6755399441055744.0;  // 1.5 * 2^52
  double kd = (x * TWO_OVER_PI + ROUND_SHIFT) - ROUND_SHIFT;
  double r = (x - kd * PIO2_HI) - kd * PIO2_LO;
  double r2 = r * r;
  double sr = r + r * r2 * (-0.16666666666666666 +
                            r2 * (0.008333333333333333 +
                                  r2 * (-0.0001984126984126984 +
                                        r2 * (2.7557319223985893e-06 +
                                              r2 * (-2.505210838544172e-08 +
                                                    r2 * (1.6059043836821613e-10 + r2 * -7.647163731819816e-13))))));
  double cr = 1.0 + r2 * (-0.5 + r2 * (0.041666666666666664 +
                                       r2 * (-0.001388888888888889 +
                                             r2 * (2.48015873015873e-05 +
                                                   r2 * (-2.755731922398589e-07 +
                                                         r2 * (2.08767569878681e-09 +
                                                               r2 * (-1.1470745597729725e-11 +
                                                                     r2 * 4.779477332387385e-14)))))));
  switch ((long long)kd & 3) {
    case 0: s = sr; c = cr; break;
    case 1: s = cr; c = -sr; break;
    case 2: s = -sr; c = -cr; break;
    default: s = -cr; c = sr; break;
  }
}
