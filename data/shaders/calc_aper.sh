// Aperture map: how far the sky is open at each map vertex (texel (x, z) is
// cell corner (x, z), as in the height texture). For the four
// directions +x, +z, -x, -z (red, green, blue, alpha) the sine of the highest
// horizon seen within 40 cells, 0 for an open (or falling) horizon. The land
// shader takes the openness from their mean and the sun's shadow from the
// horizon towards the sun.
// vertex c16: quad scale (xy) and offset (zw); vertex c17: clip position to
// height-texture coordinates; pixel c0: one cell in texture coordinates;
// s0: the height texture (wrapping).
//@vertex
layout(location = POSITION0) in vec3 inPos;
out vec2 uv;
void main() {
  vec2 p = inPos.xy * vc[16].xy + vc[16].zw;
  gl_Position = vec4(p, 0.0, 1.0);
  uv = p * vc[17].xy + vc[17].zw;
}
//@pixel
layout(binding = 0) uniform sampler2D s0;
in vec2 uv;
const int STEPS = 9;
const float RADIUS[STEPS] = float[](1.0, 2.0, 3.0, 5.0, 8.0, 12.0, 18.0, 27.0, 40.0);
float horizon(vec2 dir, float h0) {
  float best = 0.0;
  for (int i = 0; i < STEPS; i++) {
    float r = RADIUS[i];
    float rise = texture(s0, uv + dir * (r * pc[0].xy)).r - h0;
    best = max(best, rise * inversesqrt(rise * rise + r * r));
  }
  return best;
}
void main() {
  float h0 = texture(s0, uv).r;
  oC0 = vec4(horizon(vec2(1.0, 0.0), h0), horizon(vec2(0.0, 1.0), h0), horizon(vec2(-1.0, 0.0), h0),
             horizon(vec2(0.0, -1.0), h0));
}
