// The scripted sky. The program keeps the sun's direction; the script
// "sky.nut" (editable while the game runs) turns the sun's height into ten
// colours through its function get_sky_colors. With the sun direction they
// form the sky lighting constants, pixel registers c0..c10, which the sky
// quad and the land draw hand to their shaders.
//
// What the ten colours mean (the contract between sky.nut, sky.sh and the
// land shading; every value is linear RGB and may exceed 1):
//   0  direct sunlight on the land
//   1  sky light on the land from above (ambient of upward faces)
//   2  light bounced from the ground (ambient of downward faces)
//   3  sky at the zenith
//   4  sky at the horizon, away from the sun
//   5  sky at the horizon towards the sun (the glow of a low sun)
//   6  the sun's disc
//   7  haze: the colour distant land fades into
//   8  x: haze density (scaled with distance by the land and water),
//      y: the sun disc's radius in degrees, z: the glow's sharpness
//   9  sky straight below (towards the horizon the sky shows the hazed
//      world beyond the drawn land: the haze colour)
// The sun constant in c0.w is the cosine of 20 degrees: the cone around the
// sun over which the shaders fade in the glow of colour 5.
#pragma once

#include "gameMath.h"

constexpr int SKY_COLOR_COUNT = 10;
constexpr int SKY_LIGHTING_VECTORS = 1 + SKY_COLOR_COUNT;
constexpr int SKY_SCRIPT_STACK_SIZE = 1024;
constexpr const char* SKY_SCRIPT_NAME = "sky.nut";
constexpr const char* SKY_SCRIPT_FUNCTION = "get_sky_colors";
constexpr float RAD_TO_DEG = 57.29577951308232f;
constexpr float SKY_QUAD_DISTANCE = 10.0f;  // in front of the camera
constexpr float SKY_QUAD_HALF_HEIGHT = 10.0f;

class SqReloadableVM;

struct SkyState {
  float sunDir[4];  // unit x, y, z towards the sun; w 0
  float sunConstant;
  float colors[SKY_COLOR_COUNT][4];  // red, green, blue, 0
};
const SkyState& skyState();
// The sky's script machine (one object for the whole run).
SqReloadableVM& skyScriptMachine();
// The colours used whenever the script does not deliver any.
extern const float SKY_DEFAULT_COLORS[SKY_COLOR_COUNT][4];

// World start: the start sun, the draw resources (when the device is open),
// the script machine with "sky.nut" from the program folder, the first
// colours. Fatal when no machine can be created or the script cannot be run
// at start.
void initSky();
// The same without the draw resources (for use without a device).
void initSkyScript();
// Releases the script entry, the machine and the draw resources.
void shutdownSky();
void shutdownSkyScript();

// Asks the script for the colours of the current sun; the defaults (with an
// error box when the script fails) whenever it delivers none.
void computeSkyColors();
// Once a second: re-runs changed scripts and recomputes the colours.
void checkSkyReload();
// One simulation step. The colours change only with the sun or the script,
// so nothing happens here.
void updateSky(float dt);

// Sets the sun towards dir (normalised in x, y, z; a zero vector is ignored)
// and recomputes the colours. The game state calls it with the camera's
// viewing direction while the right mouse button is held in dev mode.
void setSunDirection(Vec4 dir);
// The sun's angle from the zenith in degrees: 0 overhead, 90 on the horizon.
float sunZenithDegrees();

// The sky lighting constants as eleven vectors of four floats (c0..c10).
const float* skyLightingVectors();
// Sets pixel registers c0..c10 to them.
void setSkyLightingConstants();

// The four corners of the sky quad for a camera world matrix (rows: side,
// up, view direction, position) and a screen of width x height pixels.
void skyQuadCorners(const Matrix4& cameraWorld, int width, int height, float corners[4][3]);
// Draws the sky quad into the bound target, before anything else; nothing
// without the draw resources.
void drawSky(const Matrix4& cameraWorld);
