// Build-time tool: draws the programs' window icon, a small square picture
// of a ridge at dusk above water, and writes it as a 32-bit TGA file.
// usage: icongen OUT.tga [size]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "misc/tga.h"

namespace {

constexpr int DEFAULT_SIZE = 64;
constexpr int MIN_SIZE = 16, MAX_SIZE = 512;

struct Colour {
  float r, g, b;
};

Colour mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

uint32_t pack(Colour c, float alpha) {
  auto byte = [](float v) { return (uint32_t)std::lround(clamp01(v) * 255.0f); };
  return byte(alpha) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Height of the ridge (0 bottom .. 1 top) at x in [0, 1]: a few sines, so the
// outline is the same on every build.
float ridge(float x) {
  return 0.52f + 0.16f * std::sin(x * 5.1f + 0.6f) + 0.07f * std::sin(x * 13.7f + 1.9f) +
         0.025f * std::sin(x * 37.0f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: icongen OUT.tga [size]\n");
    return 2;
  }
  const int size = argc > 2 ? atoi(argv[2]) : DEFAULT_SIZE;
  if (size < MIN_SIZE || size > MAX_SIZE) {
    fprintf(stderr, "icongen: size must be %d to %d\n", MIN_SIZE, MAX_SIZE);
    return 2;
  }
  const Colour skyTop{0.10f, 0.12f, 0.32f}, skyLow{0.98f, 0.55f, 0.25f};
  const Colour rockDark{0.16f, 0.13f, 0.17f}, rockLit{0.42f, 0.30f, 0.28f}, snow{0.95f, 0.93f, 0.96f};
  const Colour waterTop{0.20f, 0.35f, 0.55f}, waterDeep{0.04f, 0.10f, 0.22f};
  const float waterLine = 0.30f, sunX = 0.68f, sunY = 0.62f, sunR = 0.09f;
  const float corner = 0.18f;  // rounded corners, as a fraction of the side

  // Rows top-down while drawing; the file stores them bottom-up.
  std::vector<uint32_t> image((size_t)size * size);
  for (int py = 0; py < size; py++) {
    for (int px = 0; px < size; px++) {
      const float x = (px + 0.5f) / size, y = 1.0f - (py + 0.5f) / size;  // y up
      Colour c;
      const float h = ridge(x);
      if (y < waterLine) {
        // Water: darker with depth, the sky's glow and the sun's path on it.
        const float depth = (waterLine - y) / waterLine;
        c = mix(waterTop, waterDeep, depth);
        const float glint = std::exp(-std::pow((x - sunX) / 0.05f, 2.0f)) * (0.5f + 0.5f * std::sin(py * 2.3f));
        c = mix(c, skyLow, 0.6f * glint * (1 - depth));
      } else if (y < h) {
        // Rock lit from the sun's side, snow near the peaks.
        const float slope = ridge(x + 0.01f) - ridge(x - 0.01f);
        c = mix(rockDark, rockLit, clamp01(0.5f - slope * 12.0f));
        c = mix(c, waterDeep, 0.3f * clamp01(1 - (y - waterLine) / 0.15f));  // haze over the shore
        if (y > 0.62f && h - y < 0.06f) c = mix(c, snow, 0.85f);
      } else {
        c = mix(skyLow, skyTop, clamp01((y - waterLine) / (1 - waterLine)));
        const float d = std::hypot(x - sunX, y - sunY);
        if (d < sunR) c = mix(c, Colour{1.0f, 0.92f, 0.70f}, 1.0f);
        else c = mix(c, skyLow, 0.5f * clamp01(1 - (d - sunR) / 0.15f));
      }
      // Rounded corners with a one-pixel soft edge.
      const float cx = std::fmin(std::fmax(x, corner), 1 - corner), cy = std::fmin(std::fmax(y, corner), 1 - corner);
      const float outside = (std::hypot(x - cx, y - cy) - corner) * size;
      image[(size_t)(size - 1 - py) * size + px] = pack(c, clamp01(0.5f - outside));
    }
  }
  if (!saveTgaFile(argv[1], size, size, image.data())) {
    fprintf(stderr, "icongen: can't write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
