// The look, the glow's blur at a quarter of the picture's size: a Gaussian
// of GLOW_TAPS taps either side along the rows, or along the columns
// (COLUMNS), the taps a fixed share of the picture's height apart so that
// the glow looks the same at every screen size and render scale. The taps
// fall between texels and are filtered linearly.
// s0: the glow (red); vertex c16: texel mapping; pixel c0.xy: the step
// between taps in texture coordinates.
//@variants COLUMNS
//@vertex
//@include postfx_quad.shi
//@pixel
layout(binding = 0) uniform sampler2D glow;
in vec2 uv;

const int GLOW_TAPS = 6;
// exp(-i^2 / (2 * 3^2)) for i = 0..6, normalised over the 13 taps.
const float GLOW_WEIGHTS[GLOW_TAPS + 1] = float[](0.1370, 0.1296, 0.1097, 0.0831, 0.0563, 0.0342, 0.0185);

void main() {
  vec2 along = pc[0].xy;
  float sum = GLOW_WEIGHTS[0] * texture(glow, uv).r;
  for (int i = 1; i <= GLOW_TAPS; i++) {
    vec2 o = float(i) * along;
    sum += GLOW_WEIGHTS[i] * (texture(glow, uv - o).r + texture(glow, uv + o).r);
  }
  oC0 = vec4(sum, 0.0, 0.0, 1.0);
}
