// Debug drawing: world-space triangles and lines in their vertex colours.
// vertex c0..c3: view-projection rows.
//@vertex
layout(location = POSITION0) in vec3 inPos;
layout(location = COLOR0) in vec4 inColor;
out vec4 color;
void main() {
  gl_Position = inPos.x * vc[0] + inPos.y * vc[1] + inPos.z * vc[2] + vc[3];
  color = inColor;
}
//@pixel
in vec4 color;
void main() {
  oC0 = color;
}
