// Plain copy of the scene image to the target.
// vertex c16: texel mapping (0.5, -0.5, 0.5 / w + 0.5, 0.5 / h + 0.5); s0: the image.
//@vertex
//@include postfx_quad.shi
//@pixel
layout(binding = 0) uniform sampler2D s0;
in vec2 uv;
void main() {
  oC0 = texture(s0, uv);
}
