// Start-up settings: the persisted "flags" bit set, overridden by the
// command line, read once before the window exists.
#pragma once
#include <cstdint>

constexpr const char* SETTINGS_KEY = "SOFTWARE\\Tollwick Studio\\Valdrune";
constexpr const char* SETTINGS_VALUE_NAME = "flags";
constexpr uint32_t SETTINGS_FLAG_FULLSCREEN = 0x1;
constexpr uint32_t SETTINGS_FLAG_ANTI_ALIASING = 0x2;
constexpr uint32_t SETTINGS_FLAG_VSYNC = 0x4;

constexpr int RENDER_SCALE_MIN = 25;
constexpr int RENDER_SCALE_FULL = 100;

struct AppSettings {
  bool fullscreenRequested = false;
  bool antiAliasing = false;  // post-effect anti-aliasing, toggled at run time
  bool vsync = true;
  int width = 0, height = 0;  // requested client size; 0 = not given
  bool postEffect = true;     // not persisted, toggled at run time
  // "-seed N": the world seed to start from instead of the counter.
  bool seedGiven = false;
  uint64_t seed = 0;
  // "-scale P": the 3D scene is drawn at P percent of the window's size
  // (each side) and scaled up, for slow machines.
  int renderScale = RENDER_SCALE_FULL;
};

// The process-wide settings, read by the render layer and the game.
AppSettings& appSettings();

void resetSettings();
// Applies the bits of a stored "flags" value (other bits are ignored).
void applySettingsFlags(uint32_t flags);
// Applies the switches after the program name, left to right; exact,
// case-sensitive matches; anything else is ignored. "-seed" takes the next
// argument, an unsigned decimal number (a bad one is logged and ignored);
// "-scale" takes a whole percentage from 25 to 100 (a number outside is
// clamped into the range, anything else is logged and ignored).
void applyCommandLine(int argc, const char* const* argv);
// Defaults, then the stored value (if any), then the command line.
void readSettings(int argc, const char* const* argv);
// The stored form of the persisted settings (used by the launcher).
uint32_t settingsFlags(const AppSettings& s);
bool writeSettingsFlags(uint32_t flags);

// The current fullscreen state: a copy of the request at start-up, later
// changed only by the render layer's resize.
bool isFullscreen();
void setFullscreenState(bool fullscreen);
