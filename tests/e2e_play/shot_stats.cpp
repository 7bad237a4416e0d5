// Colour statistics of a PNG picture for the end-to-end checks of the game.
//   shot_stats FILE           -> one line of named fractions (0..1)
//   shot_stats A.png B.png    -> "changed=F": the fraction of pixels that differ
//   shot_stats A.png B.png X0 Y0 X1 Y1
//                             -> the same within the rectangle [X0, X1) x [Y0, Y1)
//                                (pixels from the top left, clipped to the picture)
//   Both print a second line "meandiff=D": the mean absolute difference of
//   the colour channels (0..255), which also sees translucent layers.
// Fractions:
//   progress  pixels of the progress screen's background (0, 10, 40)
//   sky       top tenth of the picture: bright pixels with more blue than red
//   ground    lower half: pixels that are not bright sky blue (land, water)
//   warm      lower half: pixels clearly redder than blue (lit land, scorch rims)
//   blue      lower half: pixels clearly bluer than red (water)
//   dark      lower half: very dark pixels (scorch marks, shadows)
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Picture {
  int w = 0, h = 0;
  unsigned char* px = nullptr;
  const unsigned char* at(int x, int y) const { return px + ((size_t)y * w + x) * 4; }
};

bool load(const char* path, Picture& p) {
  int n = 0;
  p.px = stbi_load(path, &p.w, &p.h, &n, 4);
  if (!p.px) fprintf(stderr, "shot_stats: can't read %s\n", path);
  return p.px != nullptr;
}

int near(int a, int b) { return abs(a - b) <= 4; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3 && argc != 7) {
    fprintf(stderr, "usage: shot_stats FILE [OTHER [X0 Y0 X1 Y1]]\n");
    return 2;
  }
  Picture a;
  if (!load(argv[1], a)) return 1;
  if (argc >= 3) {
    Picture b;
    if (!load(argv[2], b)) return 1;
    int x0 = 0, y0 = 0, x1 = a.w, y1 = a.h;
    if (argc == 7) {
      x0 = atoi(argv[3]), y0 = atoi(argv[4]), x1 = atoi(argv[5]), y1 = atoi(argv[6]);
      x0 = x0 < 0 ? 0 : x0, y0 = y0 < 0 ? 0 : y0;
      x1 = x1 > a.w ? a.w : x1, y1 = y1 > a.h ? a.h : y1;
    }
    long changed = 0;
    double diff = 0;
    const bool sameSize = a.w == b.w && a.h == b.h && x1 > x0 && y1 > y0;
    for (int y = y0; sameSize && y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const unsigned char *p = a.at(x, y), *q = b.at(x, y);
        if (abs(p[0] - q[0]) > 24 || abs(p[1] - q[1]) > 24 || abs(p[2] - q[2]) > 24) changed++;
        diff += abs(p[0] - q[0]) + abs(p[1] - q[1]) + abs(p[2] - q[2]);
      }
    const double area = sameSize ? (double)(x1 - x0) * (y1 - y0) : 1.0;
    printf("changed=%.4f\n", sameSize ? (double)changed / area : 1.0);
    printf("meandiff=%.2f\n", sameSize ? diff / (3 * area) : 255.0);
    stbi_image_free(a.px);
    stbi_image_free(b.px);
    return 0;
  }
  long progress = 0, sky = 0, ground = 0, warm = 0, blue = 0, dark = 0, opaque = 0;
  const int skyRows = a.h / 10, lowerFrom = a.h / 2;
  for (int y = 0; y < a.h; y++)
    for (int x = 0; x < a.w; x++) {
      const unsigned char* p = a.at(x, y);
      const int r = p[0], g = p[1], b = p[2];
      if (p[3] == 255) opaque++;
      if (near(r, 0) && near(g, 10) && near(b, 40)) progress++;
      if (y < skyRows && b >= r && r + g + b > 240) sky++;
      if (y >= lowerFrom) {
        if (!(b > r + 10 && r + g + b > 240)) ground++;
        if (r > b + 20) warm++;
        if (b > r + 20) blue++;
        if (r + g + b < 60) dark++;
      }
    }
  const double all = (double)a.w * a.h, top = (double)a.w * skyRows, lower = (double)a.w * (a.h - lowerFrom);
  printf("size=%dx%d opaque=%.4f progress=%.4f sky=%.4f ground=%.4f warm=%.4f blue=%.4f dark=%.4f\n", a.w, a.h, opaque / all,
         progress / all, sky / top, ground / lower, warm / lower, blue / lower, dark / lower);
  stbi_image_free(a.px);
  return 0;
}
