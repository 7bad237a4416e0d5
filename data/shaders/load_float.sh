// Height refresh: one point per cell into the 256 x 256 float target.
// vertex c16: cell to clip scale (xy) and offset (zw), placing cell (x, z) at
// the centre of texel (x, z).
//@vertex
layout(location = POSITION0) in vec2 inCell;
layout(location = TEXCOORD0) in float inValue;
flat out float value;
void main() {
  gl_Position = vec4(inCell * vc[16].xy + vc[16].zw, 0.5, 1.0);
  value = inValue;
}
//@pixel
flat in float value;
void main() {
  oC0 = vec4(value, 0.0, 0.0, 1.0);
}
