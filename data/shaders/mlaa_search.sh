// Anti-aliasing, searches: per pixel, how many pixels with an edge lie next
// to it without a break, along the horizontal edges (the boundary of a pixel
// with the one below it, red of the edge texture) to the left (red) and to
// the right (green), and along the vertical edges (the boundary with the
// pixel to its right, green of the edge texture) upwards (blue) and
// downwards (alpha); stored as count / 255.
//
// Every pass multiplies the reach by SEARCH_FACTOR. The first (FIRST) counts
// up to SEARCH_FACTOR edges in each direction in the edge texture. A later
// pass reads the previous pass's counts, which stop at S (pixel c0.x =
// S / 255): a count of S means at least S, so the pixel S further on (itself
// one of the edges counted) adds its count, and so on while the counts it
// adds are S, up to SEARCH_FACTOR * S. Three passes reach 8, 64 and 255.
// s0: the edges (FIRST) or the previous pass's counts; vertex c16: texel
// mapping.
//@variants FIRST
//@vertex
//@include postfx_quad.shi
//@pixel
layout(binding = 0) uniform sampler2D source;
in vec2 uv;

const float MAX_COUNT = 255.0;
const int SEARCH_FACTOR = 8;
ivec2 size;

bool inside(ivec2 p) { return all(greaterThanEqual(p, ivec2(0))) && all(lessThan(p, size)); }

#ifdef FIRST
// The edges in the channel next to p in direction dir, p not counted.
int run(ivec2 p, ivec2 dir, int channel) {
  int n = 0;
  for (int i = 1; i <= SEARCH_FACTOR; i++) {
    ivec2 q = p + i * dir;
    if (!inside(q) || texelFetch(source, q, 0)[channel] < 0.5) break;
    n++;
  }
  return n;
}
#else
// Lengthens a count that reached the previous pass's limit s.
int extend(int count, ivec2 p, ivec2 dir, int channel, int s) {
  int n = count, last = count;
  for (int k = 1; k < SEARCH_FACTOR && last == s && n < int(MAX_COUNT); k++) {
    ivec2 q = p + (k * s) * dir;
    if (!inside(q)) break;
    last = int(round(texelFetch(source, q, 0)[channel] * MAX_COUNT));
    n += last;
  }
  return n;
}
#endif

void main() {
  size = textureSize(source, 0);
  ivec2 p = ivec2(uv * vec2(size));
#ifdef FIRST
  vec4 counts = vec4(run(p, ivec2(-1, 0), 0), run(p, ivec2(1, 0), 0), run(p, ivec2(0, -1), 1), run(p, ivec2(0, 1), 1));
#else
  int s = int(round(pc[0].x * MAX_COUNT));
  ivec4 c = ivec4(round(texelFetch(source, p, 0) * MAX_COUNT));
  vec4 counts = vec4(extend(c.r, p, ivec2(-1, 0), 0, s), extend(c.g, p, ivec2(1, 0), 1, s),
                     extend(c.b, p, ivec2(0, -1), 2, s), extend(c.a, p, ivec2(0, 1), 3, s));
#endif
  oC0 = min(counts, vec4(MAX_COUNT)) / MAX_COUNT;
}
