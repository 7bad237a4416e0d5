// The look, last pass: the glow (its blurred brightness, s1) added as warm
// light, then a grade in the light of a late afternoon: shadows opened up a
// little, cool shadows and warm highlights, a little more colour, a soft
// vignette, and a dither that keeps the sky's gradients free of bands. Into
// the back buffer at render scale 100; below it into a texture of the
// picture's size that a filtered copy scales up: either way the target has
// the picture's size, which is read texel for texel. The glow is filtered
// linearly up to that size.
// s0: the picture; s1: the glow; vertex c16: texel mapping of the target;
// pixel c0: (0, 0, picture width, picture height).
//@vertex
//@include postfx_quad.shi
//@pixel
layout(binding = 0) uniform sampler2D picture;
layout(binding = 1) uniform sampler2D glowImage;
in vec2 uv;

const vec3 GLOW_TINT = vec3(1.0, 0.82, 0.6);
const float GLOW_STRENGTH = 0.6;
const float SHADOW_GAMMA = 0.88;  // below 1 opens up the dark tones
const vec3 SHADOW_TINT = vec3(0.95, 1.0, 1.08);
const vec3 HIGHLIGHT_TINT = vec3(1.06, 1.01, 0.92);
const float SATURATION = 1.15;
const float VIGNETTE = 0.16;      // darkening in the far corners

void main() {
  vec3 here = texelFetch(picture, ivec2(uv * vec2(textureSize(picture, 0))), 0).rgb;
  float glow = texture(glowImage, uv).r;

  vec3 c = pow(here, vec3(SHADOW_GAMMA));
  float luma = dot(c, vec3(0.299, 0.587, 0.114));
  c *= mix(SHADOW_TINT, HIGHLIGHT_TINT, smoothstep(0.1, 0.9, luma));
  c = mix(vec3(luma), c, SATURATION);
  // The glow lights what is not already white (a screen blend).
  c = 1.0 - (1.0 - clamp(c, 0.0, 1.0)) * (1.0 - GLOW_TINT * (GLOW_STRENGTH * glow));

  vec2 fromCentre = (uv - 0.5) * vec2(pc[0].z / pc[0].w, 1.0);
  c *= 1.0 - VIGNETTE * smoothstep(0.4, 1.1, length(fromCentre));

  // Half a step of 8 bits of noise that changes from pixel to pixel.
  float n = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
  oC0 = vec4(c + (n - 0.5) / 255.0, 1.0);
}
