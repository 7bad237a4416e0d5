// Text and solid rectangles of the bitmap font.
// vertex c16: screen pixels to clip space (2 / w, 2 / h, -1 - 0.5 / w, 0.5 / h - 1);
// c17: texels to texture coordinates (1 / W, 1 / H). s0: the font image,
// point filtered with wrap addressing, so texel (-1, -1) lands on the opaque
// white corner of the picture and fills solid.
//@vertex
layout(location = POSITION0) in vec2 inPos;
layout(location = COLOR0) in vec4 inColor;
layout(location = TEXCOORD0) in vec2 inTexel;
out vec4 color;
out vec2 uv;
void main() {
  gl_Position = vec4(inPos * vc[16].xy + vc[16].zw, 0.0, 1.0);
  color = inColor;
  uv = inTexel * vc[17].xy;
}
//@pixel
layout(binding = 0) uniform sampler2D s0;
in vec4 color;
in vec2 uv;
void main() {
  oC0 = texture(s0, uv) * color;
}
