// The camera: orientation (yaw, pitch, roll), position and zoom, each with
// its value at the previous step so that frames can interpolate between
// steps. y is the world's up axis.
#pragma once
#include "gameMath.h"

constexpr float CAMERA_TWO_PI = 6.283185307179586f;
constexpr float CAMERA_MAX_PITCH = 1.5707964f;
constexpr float CAMERA_MIN_ZOOM = 1.0f;
constexpr float CAMERA_MAX_ZOOM = 8.0f;

struct CameraState {
  float yaw = 0, pitch = 0;  // radians; positive pitch looks up
  float roll = 0, prevRoll = 0;
  Vec4 position = {0, 0, 0, 1}, prevPosition = {0, 0, 0, 1};
  float zoom = CAMERA_MIN_ZOOM, prevZoom = CAMERA_MIN_ZOOM;
  // Horizontal length of the player's last step displacement (drives the roll).
  float moveLength = 0, prevMoveLength = 0;
  Matrix4 stepCamera = {};     // orientation and position at the end of the last step
  bool mouseLookActive = false;  // the previous frame did mouse look
};

extern CameraState camera;

// Rows of Roll * Pitch * Yaw (sideways, up, viewing direction) with the roll
// interpolated at fraction f, and the position interpolated at f in row 3.
// At yaw and pitch 0 the camera looks along +z.
Matrix4 cameraMatrix(float f);

// Turns the camera: yaw wraps back by a full turn when it reaches +-2 pi,
// pitch is clamped to +-pi/2.
void turnCamera(float dyaw, float dpitch);
