// Normal map of the land-and-water surface, four texels per cell side.
// vertex c16: quad scale (xy) and offset (zw) of the refreshed region;
// vertex c17: clip position to height-texture coordinates;
// pixel c0: one cell in texture coordinates (xy); s0: the height texture.
// Output: the normal's x and z in red and green (y is the positive rest), and
// the surface height as 16 bits in blue (high byte) and alpha (low byte),
// in 1/256 units from -128: filtering each byte linearly filters the height.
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
void main() {
  vec2 t = pc[0].xy;
  float hc = texture(s0, uv).r;
  float hl = texture(s0, uv - vec2(t.x, 0.0)).r;
  float hr = texture(s0, uv + vec2(t.x, 0.0)).r;
  float hu = texture(s0, uv - vec2(0.0, t.y)).r;
  float hd = texture(s0, uv + vec2(0.0, t.y)).r;
  // Central differences over two cells.
  vec3 n = normalize(vec3(hl - hr, 2.0, hu - hd));
  float v = floor(clamp((hc + 128.0) * 256.0, 0.0, 65535.0));
  float hi = floor(v / 256.0);
  float lo = v - hi * 256.0;
  oC0 = vec4(n.x * 0.5 + 0.5, n.z * 0.5 + 0.5, hi / 255.0, lo / 255.0);
}
