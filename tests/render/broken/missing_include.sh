// Includes a piece that does not exist.
//@vertex
layout(location = POSITION0) in vec3 inPos;
void main() {
  gl_Position = vec4(inPos, 1.0);
}
//@pixel
//@include no_such_piece.shi
void main() {}
