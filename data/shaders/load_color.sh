// Colour refresh: one point per cell into a 256 x 256 colour target.
// vertex c16: cell to clip scale (xy) and offset (zw), placing cell (x, z) at
// the centre of texel (x, z).
//@vertex
layout(location = POSITION0) in vec2 inCell;
layout(location = COLOR0) in vec4 inColor;
flat out vec4 color;
void main() {
  gl_Position = vec4(inCell * vc[16].xy + vc[16].zw, 0.5, 1.0);
  color = inColor;
}
//@pixel
flat in vec4 color;
void main() {
  oC0 = color;
}
