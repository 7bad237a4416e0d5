// Does not compile: the pixel stage assigns a vec3 to the vec4 output.
//@vertex
layout(location = POSITION0) in vec3 inPos;
void main() {
  gl_Position = vec4(inPos, 1.0);
}
//@pixel
void main() {
  oC0 = vec3(1.0);
}
