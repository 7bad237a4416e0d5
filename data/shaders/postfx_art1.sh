// The look, first pass: what shines in the picture (the sun, the sky around
// it, sunlit glints on the water), at a quarter of its size on each side:
// every texel takes the mean brightness of its GLOW_DIVISOR x GLOW_DIVISOR
// block of picture pixels. The brightness is taken per pixel before the
// mean, so a glint of one pixel still glows. The blur of the glow runs at
// this size (postfx_glow.sh).
// s0: the picture; vertex c16: texel mapping of this target;
// pixel c0: (picture width, picture height, this target's width, height).
//@vertex
//@include postfx_quad.shi
//@pixel
layout(binding = 0) uniform sampler2D picture;
in vec2 uv;

const int GLOW_DIVISOR = 4;  // postfx GLOW_DIVISOR in game/postEffects.h
const float GLOW_THRESHOLD = 0.8;

// How much a colour shines: only what is near white counts.
float brightness(vec3 c) {
  float peak = max(c.r, max(c.g, c.b));
  float luma = dot(c, vec3(0.299, 0.587, 0.114));
  return smoothstep(GLOW_THRESHOLD, 1.0, 0.5 * (peak + luma));
}

void main() {
  ivec2 size = ivec2(pc[0].xy);
  ivec2 first = ivec2(uv * pc[0].zw) * GLOW_DIVISOR;
  ivec2 last = min(first + ivec2(GLOW_DIVISOR - 1), size - 1);
  float sum = 0.0;
  for (int y = first.y; y <= last.y; y++)
    for (int x = first.x; x <= last.x; x++) sum += brightness(texelFetch(picture, ivec2(x, y), 0).rgb);
  oC0 = vec4(sum / float((last.x - first.x + 1) * (last.y - first.y + 1)), 0.0, 0.0, 1.0);
}
