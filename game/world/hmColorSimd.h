// Surface colours as four floats in one SSE register, lanes in memory order
// (B, G, R, A). The same arithmetic as unpack_color / pack_color, lane by
// lane, so results are bit-identical to the scalar path.
#pragma once
#include <emmintrin.h>

#include <cstdint>

inline __m128 color_to_bgra(uint32_t argb) {
  __m128i v = _mm_cvtsi32_si128((int)argb);
  v = _mm_unpacklo_epi8(v, _mm_setzero_si128());
  v = _mm_unpacklo_epi16(v, _mm_setzero_si128());
  return _mm_div_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(255.0f));  // exact byte / 255
}

inline uint32_t bgra_to_color(__m128 v) {
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  __m128i i = _mm_cvtps_epi32(_mm_mul_ps(v, _mm_set1_ps(255.0f)));
  i = _mm_packs_epi32(i, i);
  i = _mm_packus_epi16(i, i);
  return (uint32_t)_mm_cvtsi128_si32(i);
}

// (R, G, B, A) floats to BGRA lanes.
inline __m128 rgba_to_bgra(float r, float g, float b, float a) { return _mm_setr_ps(b, g, r, a); }
