// Anti-aliasing, edges: red marks a visible step between a pixel and the
// one below it, green between it and the one to its right. A step is a
// difference of luminance, or a strong difference of one colour channel
// (a red roof on green grass at the same brightness).
// The depth written is the mask of the passes after (their quads lie at a
// depth between, the test passes where the mask is at least as deep):
// SEARCH_AND_BLEND where the pixel has an edge below or to its right,
// BLEND_ONLY where it has one only above or to its left, 0 elsewhere.
// s0: the scene image; vertex c16: texel mapping.
//@vertex
//@include postfx_quad.shi
//@pixel
layout(binding = 0) uniform sampler2D sceneImage;
in vec2 uv;

const vec3 LUMA = vec3(0.299, 0.587, 0.114);
const float EDGE_THRESHOLD = 0.1;
const float CHANNEL_WEIGHT = 0.5;
const float SEARCH_AND_BLEND = 1.0;  // MLAA_MASK_* in game/postEffects.cpp
const float BLEND_ONLY = 0.5;

float stepBetween(vec3 a, vec3 b) {
  vec3 d = abs(a - b);
  return max(abs(dot(a - b, LUMA)), CHANNEL_WEIGHT * max(d.r, max(d.g, d.b)));
}

float edgeTo(vec3 here, ivec2 q) { return step(EDGE_THRESHOLD, stepBetween(here, texelFetch(sceneImage, q, 0).rgb)); }

void main() {
  ivec2 size = textureSize(sceneImage, 0);
  ivec2 p = ivec2(uv * vec2(size));
  vec3 here = texelFetch(sceneImage, p, 0).rgb;
  float below = 0.0, right = 0.0, above = 0.0, left = 0.0;
  if (p.y + 1 < size.y) below = edgeTo(here, p + ivec2(0, 1));
  if (p.x + 1 < size.x) right = edgeTo(here, p + ivec2(1, 0));
  if (p.y > 0) above = edgeTo(here, p - ivec2(0, 1));
  if (p.x > 0) left = edgeTo(here, p - ivec2(1, 0));
  oC0 = vec4(below, right, 0.0, 0.0);
  gl_FragDepth = max(below, right) > 0.0 ? SEARCH_AND_BLEND : (max(above, left) > 0.0 ? BLEND_ONLY : 0.0);
}
