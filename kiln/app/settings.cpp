/*
 * Holds the process-wide settings and the current fullscreen state in file-local globals, and
 * fills the settings in three layers. readSettings resets them to the struct defaults, applies the
 * stored flags value when the platform store has one, then lets the command line override them, so
 * a switch always wins over a stored bit. The stored form is the three-bit mask built by
 * settingsFlags and read back by applySettingsFlags; size, seed and render scale come only from
 * the command line. The fullscreen state is kept apart from the request and changes only through
 * setFullscreenState.
 */
#include "app/settings.h"

#include <cstdint>
#include <cstring>

#include "misc/log.h"
#include "platform/settingsStore.h"

namespace {

AppSettings g_settings;
bool g_fullscreen = false;

// A switch that takes no argument: the exact text to match and the change it makes to the
// settings.
struct Switch {
  const char* text;
  void (*apply)(AppSettings& s);
};

// Matches are applied in argument order, so a later switch overrides an earlier one; "-720 -360"
// ends at 640 x 360.
const Switch SWITCHES[] = {
    {"-720", [](AppSettings& s) { s.width = 1280, s.height = 720; }},
    {"-360", [](AppSettings& s) { s.width = 640, s.height = 360; }},
    {"-aa", [](AppSettings& s) { s.antiAliasing = true; }},
    {"-noaa", [](AppSettings& s) { s.antiAliasing = false; }},
    {"-vs", [](AppSettings& s) { s.vsync = true; }},
    {"-novs", [](AppSettings& s) { s.vsync = false; }},
    {"-fullscr", [](AppSettings& s) { s.fullscreenRequested = true; }},
    {"-win", [](AppSettings& s) { s.fullscreenRequested = false; }},
};

}  // namespace

AppSettings& appSettings() { return g_settings; }

void resetSettings() { g_settings = AppSettings{}; }

void applySettingsFlags(uint32_t flags) {
  // Every field is assigned, so a clear bit turns an option off even where the struct default is
  // on, as vsync is.
  g_settings.fullscreenRequested = (flags & SETTINGS_FLAG_FULLSCREEN) != 0;
  g_settings.antiAliasing = (flags & SETTINGS_FLAG_ANTI_ALIASING) != 0;
  g_settings.vsync = (flags & SETTINGS_FLAG_VSYNC) != 0;
}

// The whole text must be an unsigned decimal number that fits in 64 bits.
static bool parseSeed(const char* text, uint64_t* out) {
  if (!text || !*text) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    const uint64_t digit = (uint64_t)(*p - '0');
    // Checks before multiplying that v*10+digit still fits; after 1844674407370955161 a final
    // digit of 5 gives UINT64_MAX, and any larger digit makes the whole text fail.
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *out = v;
  return true;
}

// A whole decimal number, optionally signed, of at most nine digits.
static bool parsePercent(const char* text, int* out) {
  if (!text) return false;
  const char* p = text;
  const bool negative = *p == '-';
  // A sign with nothing after it fails the next check.
  if (*p == '-' || *p == '+') p++;
  if (!*p) return false;
  int v = 0, digits = 0;
  for (; *p; p++, digits++) {
    // Nine digits keep v below 10^9, inside int; a tenth digit rejects the whole text instead of
    // clamping it.
    if (*p < '0' || *p > '9' || digits == 9) return false;
    v = v * 10 + (*p - '0');
  }
  *out = negative ? -v : v;
  return true;
}

void applyCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; i++) {
    if (!argv[i]) continue;
    if (strcmp(argv[i], "-seed") == 0) {
      uint64_t seed;
      // The value is consumed (i++) only when it parses; otherwise the next argument is examined
      // on its own as a switch.
      if (i + 1 < argc && parseSeed(argv[i + 1], &seed)) {
        g_settings.seedGiven = true;
        g_settings.seed = seed;
        i++;
      } else {
        logLine("-seed needs an unsigned decimal number: ignored");
      }
      continue;
    }
    if (strcmp(argv[i], "-scale") == 0) {
      int percent;
      if (i + 1 < argc && parsePercent(argv[i + 1], &percent)) {
        // Clamps into range rather than rejecting: -scale 10 becomes 25 and -scale 150 becomes
        // 100, each with a log line.
        const int clamped = percent < RENDER_SCALE_MIN ? RENDER_SCALE_MIN
                            : percent > RENDER_SCALE_FULL ? RENDER_SCALE_FULL
                                                          : percent;
        if (clamped != percent) logLine("-scale %d is outside %d to %d: using %d", percent, RENDER_SCALE_MIN, RENDER_SCALE_FULL, clamped);
        g_settings.renderScale = clamped;
        i++;
      } else {
        logLine("-scale needs a percentage from %d to %d: ignored", RENDER_SCALE_MIN, RENDER_SCALE_FULL);
      }
      continue;
    }
    // An argument that is not -seed, -scale or a listed switch matches nothing here and has no
    // effect.
    for (const Switch& sw : SWITCHES)
      if (strcmp(argv[i], sw.text) == 0) sw.apply(g_settings);
  }
}

void readSettings(int argc, const char* const* argv) {
  resetSettings();
  uint32_t flags = 0;
  // Without a stored value the struct defaults stand before the command line is applied.
  if (platform_settings_read_dword(SETTINGS_KEY, SETTINGS_VALUE_NAME, &flags)) applySettingsFlags(flags);
  applyCommandLine(argc, argv);
  const AppSettings& st = appSettings();
  logLine("settings: %s, anti-aliasing %s, vsync %s", st.fullscreenRequested ? "fullscreen" : "windowed",
          st.antiAliasing ? "on" : "off", st.vsync ? "on" : "off");
}

uint32_t settingsFlags(const AppSettings& s) {
  return (s.fullscreenRequested ? SETTINGS_FLAG_FULLSCREEN : 0) |
         (s.antiAliasing ? SETTINGS_FLAG_ANTI_ALIASING : 0) | (s.vsync ? SETTINGS_FLAG_VSYNC : 0);
}

bool writeSettingsFlags(uint32_t flags) {
  return platform_settings_write_dword(SETTINGS_KEY, SETTINGS_VALUE_NAME, flags);
}

bool isFullscreen() { return g_fullscreen; }
void setFullscreenState(bool fullscreen) { g_fullscreen = fullscreen; }
