// Test shader: clip-space positions with a vertex colour. INST adds the
// per-instance offset of stream 1 (position 1).
//@variants INST
//@vertex
layout(location = POSITION0) in vec3 inPos;
layout(location = COLOR0) in vec4 inColor;
#ifdef INST
layout(location = POSITION1) in vec2 inOffset;
#endif
out vec4 color;
void main() {
  vec3 p = inPos;
#ifdef INST
  p.xy += inOffset;
#endif
  gl_Position = vec4(p, 1.0);
  color = inColor;
}
//@pixel
in vec4 color;
void main() {
  oC0 = color;
}
