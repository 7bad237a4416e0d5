// The one global pseudo-random generator of the game: a 64-bit linear
// congruential generator of which only the high half of each state is used.
// World generation, erosion and game objects all draw from it, so a world is
// a pure function of rnd_state when generation starts and the order of draws
// is part of its definition.
#pragma once
#include <cstdint>

#include "hmMath.h"

constexpr uint64_t RND_INITIAL_STATE = 12345;
constexpr uint64_t RND_MULTIPLIER = 6364136223846793005ull;
constexpr uint64_t RND_INCREMENT = 1442695040888963407ull;
constexpr double RND_SCALE = 1.0 / 4294967296.0;  // 2^-32
constexpr double RND_TWO_PI = 6.283185307179586;

extern uint64_t rnd_state;

// Advances the state by one step and returns its high 32 bits.
inline uint32_t rnd_next() {
  rnd_state = rnd_state * RND_MULTIPLIER + RND_INCREMENT;
  return (uint32_t)(rnd_state >> 32);
}
// [0, 1) in double; callers compute in double and round where they store a float.
inline double rnd_uniform() { return rnd_next() * RND_SCALE; }
// [-1, 1) in double.
inline double rnd_signed() { return rnd_uniform() * 2.0 - 1.0; }
inline uint32_t rnd_byte() { return rnd_next() & 255u; }
inline uint32_t rnd_below(uint32_t n) { return rnd_next() % n; }
inline double rnd_angle() { return rnd_uniform() * RND_TWO_PI; }

// Three draws d1, d2, d3 (in this order) giving (d3 * s, d2 * s, d1 * s, 0).
Float4 rnd_vec_signed(float s);
Float4 rnd_vec_unsigned(float s);
