// The look, first pass: the scene's colour passes through unchanged, and
// alpha carries the glow: the bright parts of the picture (the sun, the sky
// around it, sunlit glints on the water) blurred along the row. The second
// pass blurs it along the column and adds it.
// s0: the scene image; vertex c16: texel mapping; pixel c0: (1 / w, 1 / h, w, h).
//@vertex
//@include postfx_quad.shi
//@pixel
layout(binding = 0) uniform sampler2D sceneImage;
in vec2 uv;
//@include postfx_glow.shi

const float GLOW_THRESHOLD = 0.8;

// How much a colour shines: only what is near white counts.
float brightness(vec3 c) {
  float peak = max(c.r, max(c.g, c.b));
  float luma = dot(c, vec3(0.299, 0.587, 0.114));
  return smoothstep(GLOW_THRESHOLD, 1.0, 0.5 * (peak + luma));
}

void main() {
  vec2 along = vec2(pc[0].x * glowSpacing(pc[0].w), 0.0);
  vec3 here = texture(sceneImage, uv).rgb;
  float glow = GLOW_WEIGHTS[0] * brightness(here);
  for (int i = 1; i <= GLOW_TAPS; i++) {
    vec2 o = float(i) * along;
    glow += GLOW_WEIGHTS[i] * (brightness(texture(sceneImage, uv - o).rgb) + brightness(texture(sceneImage, uv + o).rgb));
  }
  oC0 = vec4(here, glow);
}
