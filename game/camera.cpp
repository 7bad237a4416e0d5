#include "camera.h"

#include <cmath>

CameraState camera;

Matrix4 cameraMatrix(float f) {
  const float r = (1 - f) * camera.prevRoll + f * camera.roll;
  const float cy = std::cos(camera.yaw), sy = std::sin(camera.yaw);
  const float cp = std::cos(camera.pitch), sp = std::sin(camera.pitch);
  const float cr = std::cos(r), sr = std::sin(r);
  // Pitch * Yaw, then the roll mixes the sideways and up rows.
  const Vec4 side{cy, 0, sy, 0};
  const Vec4 up{sp * sy, cp, -sp * cy, 0};
  const Vec4 view{-cp * sy, sp, cp * cy, 0};
  Matrix4 m;
  m.row[0] = side * cr - up * sr;
  m.row[1] = side * sr + up * cr;
  m.row[2] = view;
  m.row[3] = (1 - f) * camera.prevPosition + f * camera.position;
  return m;
}

void turnCamera(float dyaw, float dpitch) {
  camera.yaw += dyaw;
  // A loop rather than one correction, so even a huge turn ends in range.
  while (camera.yaw >= CAMERA_TWO_PI) camera.yaw -= CAMERA_TWO_PI;
  while (camera.yaw <= -CAMERA_TWO_PI) camera.yaw += CAMERA_TWO_PI;
  camera.pitch += dpitch;
  if (camera.pitch > CAMERA_MAX_PITCH) camera.pitch = CAMERA_MAX_PITCH;
  if (camera.pitch < -CAMERA_MAX_PITCH) camera.pitch = -CAMERA_MAX_PITCH;
}
