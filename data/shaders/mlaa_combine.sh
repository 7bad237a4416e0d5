// Anti-aliasing, blend. Every run of edges found by the searches is taken
// as a staircase drawn from a straight line: at each end of the run the
// crossing edge tells whether the line leaves it on the one side or the
// other (half a pixel off the boundary), and the line runs through the
// boundary in the middle of the run (or straight across it from end to
// end when the two ends leave on opposite sides). The part of a pixel that
// the line cuts off belongs to its neighbour across the boundary, so the
// pixel takes that share of the neighbour's colour. Pixels next to no edge
// keep their colour exactly.
// s0: the scene image; s1: edges (red: boundary below, green: boundary to
// the right); s2: run lengths (red left, green right, blue up, alpha down);
// vertex c16: texel mapping.
//@vertex
//@include postfx_quad.shi
//@pixel
layout(binding = 0) uniform sampler2D sceneImage;
layout(binding = 1) uniform sampler2D edgeMap;
layout(binding = 2) uniform sampler2D runLengths;
in vec2 uv;

const float MAX_COUNT = 255.0;
ivec2 size;

bool inside(ivec2 p) { return all(greaterThanEqual(p, ivec2(0))) && all(lessThan(p, size)); }

// x: the boundary below the pixel is an edge; y: the one to its right.
vec2 edgeAt(ivec2 p) { return inside(p) ? step(0.5, texelFetch(edgeMap, p, 0).rg) : vec2(0.0); }

vec4 runsAt(ivec2 p) { return round(texelFetch(runLengths, p, 0) * MAX_COUNT); }

// Where the line meets one end of a run: half a pixel into the first line
// of pixels (above, or left) when the crossing edge lies there, half a
// pixel into the second when it lies there, on the boundary otherwise.
float endHeight(float crossingInFirst, float crossingInSecond) { return 0.5 * (crossingInFirst - crossingInSecond); }

// The areas between a straight piece of line, (a, fa) to (b, fb), and the
// boundary: x on the first side (f > 0), y on the second.
vec2 pieceArea(float a, float fa, float b, float fb) {
  float len = b - a;
  if (len <= 0.0) return vec2(0.0);
  if (fa >= 0.0 && fb >= 0.0) return vec2(0.5 * (fa + fb) * len, 0.0);
  if (fa <= 0.0 && fb <= 0.0) return vec2(0.0, -0.5 * (fa + fb) * len);
  float cross = len * fa / (fa - fb);  // where the piece meets the boundary
  if (fa > 0.0) return vec2(0.5 * fa * cross, -0.5 * fb * (len - cross));
  return vec2(0.5 * fb * (len - cross), -0.5 * fa * cross);
}

// The areas cut from the pixel at position `before` of a run of
// before + after + 1 pixels whose line leaves the ends at heights h0, h1.
vec2 coverage(float h0, float h1, float before, float after) {
  float n = before + after + 1.0;
  float t0 = before, t1 = before + 1.0;
  if (h0 * h1 < 0.0) {
    // The two ends on opposite sides: one line from end to end.
    float k = (h1 - h0) / n;
    return pieceArea(t0, h0 + k * t0, t1, h0 + k * t1);
  }
  // Otherwise each half of the run has its own line through the middle.
  float m = 0.5 * n;
  vec2 area = vec2(0.0);
  float a1 = min(t1, m);
  if (h0 != 0.0 && a1 > t0) area += pieceArea(t0, h0 * (1.0 - t0 / m), a1, h0 * (1.0 - a1 / m));
  float b0 = max(t0, m);
  if (h1 != 0.0 && t1 > b0) area += pieceArea(b0, h1 * (b0 / m - 1.0), t1, h1 * (t1 / m - 1.0));
  return area;
}

// The run along the boundary between pixel p and the one below it; the
// first side is p's row.
vec2 horizontalRun(ivec2 p) {
  vec4 runs = runsAt(p);
  ivec2 beforeStart = p - ivec2(int(runs.r) + 1, 0);  // left of the run
  ivec2 last = p + ivec2(int(runs.g), 0);              // last pixel of the run
  float h0 = endHeight(edgeAt(beforeStart).y, edgeAt(beforeStart + ivec2(0, 1)).y);
  float h1 = endHeight(edgeAt(last).y, edgeAt(last + ivec2(0, 1)).y);
  return coverage(h0, h1, runs.r, runs.g);
}

// The run along the boundary between pixel p and the one to its right; the
// first side is p's column.
vec2 verticalRun(ivec2 p) {
  vec4 runs = runsAt(p);
  ivec2 beforeStart = p - ivec2(0, int(runs.b) + 1);  // above the run
  ivec2 last = p + ivec2(0, int(runs.a));              // last pixel of the run
  float h0 = endHeight(edgeAt(beforeStart).x, edgeAt(beforeStart + ivec2(1, 0)).x);
  float h1 = endHeight(edgeAt(last).x, edgeAt(last + ivec2(1, 0)).x);
  return coverage(h0, h1, runs.b, runs.a);
}

void main() {
  size = textureSize(sceneImage, 0);
  ivec2 p = ivec2(uv * vec2(size));
  vec4 here = texelFetch(sceneImage, p, 0);
  vec2 edges = edgeAt(p);
  float edgeAbove = edgeAt(p - ivec2(0, 1)).x;
  float edgeLeft = edgeAt(p - ivec2(1, 0)).y;

  vec4 taken = vec4(0.0);
  float share = 0.0;
  if (edges.x > 0.0) {
    float w = horizontalRun(p).x;
    taken += w * texelFetch(sceneImage, p + ivec2(0, 1), 0);
    share += w;
  }
  if (edgeAbove > 0.0) {
    float w = horizontalRun(p - ivec2(0, 1)).y;
    taken += w * texelFetch(sceneImage, p - ivec2(0, 1), 0);
    share += w;
  }
  if (edges.y > 0.0) {
    float w = verticalRun(p).x;
    taken += w * texelFetch(sceneImage, p + ivec2(1, 0), 0);
    share += w;
  }
  if (edgeLeft > 0.0) {
    float w = verticalRun(p - ivec2(1, 0)).y;
    taken += w * texelFetch(sceneImage, p - ivec2(1, 0), 0);
    share += w;
  }
  if (share > 1.0) {
    taken /= share;
    share = 1.0;
  }
  oC0 = here * (1.0 - share) + taken;
}
