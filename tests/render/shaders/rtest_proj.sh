// Test shader: world positions through the row-vector view-projection in
// vertex c0..c3, coloured with pixel c0.
//@vertex
layout(location = POSITION0) in vec3 inPos;
void main() {
  gl_Position = inPos.x * vc[0] + inPos.y * vc[1] + inPos.z * vc[2] + vc[3];
}
//@pixel
void main() {
  oC0 = pc[0];
}
