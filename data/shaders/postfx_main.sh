// The look, second pass: the glow of the first pass (its alpha) blurred
// along the column and added as warm light, then a gentle grade: a soft
// contrast curve, cool shadows and warm highlights, a little more colour,
// a vignette, and a dither that keeps the sky's gradients free of bands.
// s0: the first pass; vertex c16: texel mapping; pixel c0: (1 / w, 1 / h, w, h).
//@vertex
//@include postfx_quad.shi
//@pixel
layout(binding = 0) uniform sampler2D firstPass;
in vec2 uv;
//@include postfx_glow.shi

const vec3 GLOW_TINT = vec3(1.0, 0.86, 0.66);
const float GLOW_STRENGTH = 0.55;
const vec3 SHADOW_TINT = vec3(0.93, 0.98, 1.07);
const vec3 HIGHLIGHT_TINT = vec3(1.05, 1.0, 0.93);
const float CONTRAST = 0.22;      // share of the smooth S-curve
const float SATURATION = 1.12;
const float VIGNETTE = 0.22;      // darkening in the far corners

void main() {
  vec2 along = vec2(0.0, pc[0].y * glowSpacing(pc[0].w));
  float glow = 0.0;
  for (int i = -GLOW_TAPS; i <= GLOW_TAPS; i++) glow += glowWeight(i) * texture(firstPass, uv + float(i) * along).a;

  vec3 c = texture(firstPass, uv).rgb;
  c += GLOW_TINT * (GLOW_STRENGTH * glow);
  c = clamp(c, 0.0, 1.0);
  c = mix(c, c * c * (3.0 - 2.0 * c), CONTRAST);
  float luma = dot(c, vec3(0.299, 0.587, 0.114));
  c *= mix(SHADOW_TINT, HIGHLIGHT_TINT, smoothstep(0.15, 0.85, luma));
  c = mix(vec3(luma), c, SATURATION);

  vec2 fromCentre = (uv - 0.5) * vec2(pc[0].z / pc[0].w, 1.0);
  c *= 1.0 - VIGNETTE * smoothstep(0.35, 1.0, length(fromCentre) * 1.2);

  // Half a step of 8 bits of noise that changes from pixel to pixel.
  float n = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
  oC0 = vec4(c + (n - 0.5) / 255.0, 1.0);
}
