// exp for the world code, computed in double with a fixed table and
// polynomial and only plain IEEE operations: every x86-64 machine gives the
// same bits (library exp variants differ between CPUs), and four values can
// be done at once with the same results as one at a time.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace hm_exp {

constexpr int TABLE_BITS = 5;
constexpr int TABLE_SIZE = 1 << TABLE_BITS;
// 2^(j/32), j = 0..31, as double bit patterns.
inline constexpr uint64_t TABLE[TABLE_SIZE] = {
    0x3ff0000000000000ull, 0x3ff059b0d3158574ull, 0x3ff0b5586cf9890full, 0x3ff11301d0125b51ull,
    0x3ff172b83c7d517bull, 0x3ff1d4873168b9aaull, 0x3ff2387a6e756238ull, 0x3ff29e9df51fdee1ull,
    0x3ff306fe0a31b715ull, 0x3ff371a7373aa9cbull, 0x3ff3dea64c123422ull, 0x3ff44e086061892dull,
    0x3ff4bfdad5362a27ull, 0x3ff5342b569d4f82ull, 0x3ff5ab07dd485429ull, 0x3ff6247eb03a5585ull,
    0x3ff6a09e667f3bcdull, 0x3ff71f75e8ec5f74ull, 0x3ff7a11473eb0187ull, 0x3ff82589994cce13ull,
    0x3ff8ace5422aa0dbull, 0x3ff93737b0cdc5e5ull, 0x3ff9c49182a3f090ull, 0x3ffa5503b23e255dull,
    0x3ffae89f995ad3adull, 0x3ffb7f76f2fb5e47ull, 0x3ffc199bdd85529cull, 0x3ffcb720dcef9069ull,
    0x3ffd5818dcfba487ull, 0x3ffdfc97337b9b5full, 0x3ffea4afa2a490daull, 0x3fff50765b6e4540ull,
};
constexpr double INV_LN2_N = 46.16624130844683;  // 32 / ln 2
constexpr double ROUND_SHIFT = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
// (ln 2 / 32)^i / i!
constexpr double C1 = 0.02166084939249829, C2 = 0.0002345961982022468, C3 = 1.693850972437182e-06,
                 C4 = 9.172562701824643e-09;
constexpr float LOW = -150.0f, HIGH = 88.0f;  // beyond these the float result is 0 or overflows

// 2^(k/32) as a double, for an integer k in range.
inline double scale_of(int k) {
  uint64_t bits = TABLE[k & (TABLE_SIZE - 1)] + ((uint64_t)(int64_t)(k >> TABLE_BITS) << 52);
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace hm_exp

inline float exp_det(float x) {
  using namespace hm_exp;
  x = x < LOW ? LOW : (x > HIGH ? HIGH : x);
  double z = (double)x * INV_LN2_N;
  double kd = (z + ROUND_SHIFT) - ROUND_SHIFT;
  double r = z - kd;
  double p = (((C4 * r + C3) * r + C2) * r + C1) * r + 1.0;
  return (float)(scale_of((int)kd) * p);
}

// Four exp_det at once, lane by lane identical to exp_det.
inline __m128 exp_det4(__m128 x) {
  using namespace hm_exp;
  x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(LOW)), _mm_set1_ps(HIGH));
  __m128d result[2];
  for (int half = 0; half < 2; half++) {
    __m128d xd = _mm_cvtps_pd(half ? _mm_movehl_ps(x, x) : x);
    __m128d z = _mm_mul_pd(xd, _mm_set1_pd(INV_LN2_N));
    __m128d shifted = _mm_add_pd(z, _mm_set1_pd(ROUND_SHIFT));
    __m128d kd = _mm_sub_pd(shifted, _mm_set1_pd(ROUND_SHIFT));
    __m128d r = _mm_sub_pd(z, kd);
    __m128d p = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(C4), r), _mm_set1_pd(C3));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(C2));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(C1));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0));
    // The integer sits in the low bits of the shifted value.
    __m128i k = _mm_castpd_si128(shifted);
    int k0 = _mm_cvtsi128_si32(k), k1 = _mm_cvtsi128_si32(_mm_unpackhi_epi64(k, k));
    __m128d scale = _mm_setr_pd(scale_of(k0), scale_of(k1));
    result[half] = _mm_mul_pd(scale, p);
  }
  return _mm_movelh_ps(_mm_cvtpd_ps(result[0]), _mm_cvtpd_ps(result[1]));
}
