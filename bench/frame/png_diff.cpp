// Compares two PNG pictures of the same size pixel by pixel.
//   png_diff A.png B.png
// Prints the share of pixels that differ at all, the share that differ by
// more than 8 (of 255) in some channel, the largest channel difference and
// the mean absolute difference per channel. Exit code 2 when the files
// cannot be read or differ in size.
#include <cstdio>
#include <cstdlib>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {
constexpr int CHANNELS = 3;
constexpr int VISIBLE_DIFFERENCE = 8;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: png_diff A.png B.png\n");
    return 2;
  }
  int w[2], h[2], n;
  unsigned char* px[2];
  for (int i = 0; i < 2; i++) {
    px[i] = stbi_load(argv[1 + i], &w[i], &h[i], &n, CHANNELS);
    if (!px[i]) {
      fprintf(stderr, "can't read %s\n", argv[1 + i]);
      return 2;
    }
  }
  if (w[0] != w[1] || h[0] != h[1]) {
    fprintf(stderr, "sizes differ: %dx%d and %dx%d\n", w[0], h[0], w[1], h[1]);
    return 2;
  }
  const long pixels = long(w[0]) * h[0];
  long differ = 0, visible = 0, sum = 0;
  int largest = 0;
  for (long p = 0; p < pixels; p++) {
    int worst = 0;
    for (int c = 0; c < CHANNELS; c++) {
      const int d = abs(int(px[0][p * CHANNELS + c]) - int(px[1][p * CHANNELS + c]));
      sum += d;
      if (d > worst) worst = d;
    }
    differ += worst > 0;
    visible += worst > VISIBLE_DIFFERENCE;
    if (worst > largest) largest = worst;
  }
  printf("%dx%d: %.4f%% of pixels differ, %.4f%% by more than %d; largest difference %d, mean %.4f\n", w[0], h[0],
         100.0 * double(differ) / double(pixels), 100.0 * double(visible) / double(pixels), VISIBLE_DIFFERENCE, largest,
         double(sum) / double(pixels * CHANNELS));
  stbi_image_free(px[0]);
  stbi_image_free(px[1]);
  return 0;
}
