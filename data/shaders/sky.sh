// The sky: one quad 10 units in front of the camera, coloured per pixel by
// the viewing direction from the sky lighting constants.
// vertex c0..c3: view-projection rows; c4: camera position.
// pixel c0: sun direction (xyz) and the cosine of the glow cone (w);
// c1..c10: the ten sky colours (see game/sky.h), of which the sky uses
// c4 zenith, c5 horizon away from the sun, c6 horizon towards the sun,
// c7 sun disc, c8 haze, c9 (haze, sun radius in degrees, glow sharpness),
// c10 below the horizon (straight down; nearer the horizon the haze);
// c11: the cosines of the disc's outer and full-disc angles (from c9.y).
//@vertex
layout(location = POSITION0) in vec3 inPos;
out vec3 viewDir;
void main() {
  gl_Position = inPos.x * vc[0] + inPos.y * vc[1] + inPos.z * vc[2] + vc[3];
  // At the far end of the depth range: drawn after the land with the depth
  // test on, the sky is shaded only where no land covers it.
  gl_Position.z = gl_Position.w;
  viewDir = inPos - vc[4].xyz;
}
//@pixel
in vec3 viewDir;

//@include sky_color.shi

void main() {
  vec3 d = normalize(viewDir);
  vec3 sky = skyColor(d);

  // The disc, with a soft rim; hidden below the horizon.
  float cosSun = dot(d, pc[0].xyz);
  float disc = smoothstep(pc[11].x, pc[11].y, cosSun) * smoothstep(-0.01, 0.01, d.y);
  sky += pc[7].rgb * disc;

  oC0 = vec4(clamp(sky, 0.0, 1.0), 1.0);
}
