// Has no pixel section.
//@vertex
layout(location = POSITION0) in vec3 inPos;
void main() {
  gl_Position = vec4(inPos, 1.0);
}
