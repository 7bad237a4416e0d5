// Anti-aliasing, edges: red marks a visible step between a pixel and the
// one below it, green between it and the one to its right. A step is a
// difference of luminance, or a strong difference of one colour channel
// (a red roof on green grass at the same brightness).
// s0: the scene image; vertex c16: texel mapping; c17: (1 / w, 1 / h, 0, 0).
//@vertex
//@include postfx_quad.shi
//@pixel
layout(binding = 0) uniform sampler2D sceneImage;
in vec2 uv;
flat in vec4 passStep;

const vec3 LUMA = vec3(0.299, 0.587, 0.114);
const float EDGE_THRESHOLD = 0.1;
const float CHANNEL_WEIGHT = 0.5;

float stepBetween(vec3 a, vec3 b) {
  vec3 d = abs(a - b);
  return max(abs(dot(a - b, LUMA)), CHANNEL_WEIGHT * max(d.r, max(d.g, d.b)));
}

void main() {
  ivec2 size = textureSize(sceneImage, 0);
  ivec2 p = ivec2(uv * vec2(size));
  vec3 here = texelFetch(sceneImage, p, 0).rgb;
  float below = 0.0, right = 0.0;
  if (p.y + 1 < size.y) below = step(EDGE_THRESHOLD, stepBetween(here, texelFetch(sceneImage, p + ivec2(0, 1), 0).rgb));
  if (p.x + 1 < size.x) right = step(EDGE_THRESHOLD, stepBetween(here, texelFetch(sceneImage, p + ivec2(1, 0), 0).rgb));
  oC0 = vec4(below, right, 0.0, 0.0);
}
