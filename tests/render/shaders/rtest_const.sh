// Test shader: a full-screen quad in the colour of a pixel constant register:
// c0 plain, c1 with FIRST, c2 with FINAL. Vertex c16.xy offsets the quad.
//@variants FIRST FINAL
//@vertex
layout(location = POSITION0) in vec3 inPos;
void main() {
  gl_Position = vec4(inPos.xy + vc[16].xy, 0.5, 1.0);
}
//@pixel
void main() {
#if defined(FIRST)
  oC0 = pc[1];
#elif defined(FINAL)
  oC0 = pc[2];
#else
  oC0 = pc[0];
#endif
}
