// The global generator state and its vector draws.
#include "hmRandom.h"

// Holds the shared generator state and fills vectors from three successive draws, the third
// landing in x, the first in z and w zero.
uint64_t rnd_state = RND_INITIAL_STATE;

Float4 rnd_vec_signed(float s) {
  double d1 = rnd_signed();
  double d2 = rnd_signed();
  double d3 = rnd_signed();
  return {(float)(d3 * s), (float)(d2 * s), (float)(d1 * s), 0.0f};
}

Float4 rnd_vec_unsigned(float s) {
  double d1 = rnd_uniform();
  double d2 = rnd_uniform();
  double d3 = rnd_uniform();
  return {(float)(d3 * s), (float)(d2 * s), (float)(d1 * s), 0.0f};
}
