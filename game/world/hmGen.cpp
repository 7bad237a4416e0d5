// The world generator pipeline and its stages.
#include "hmGen.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "cont/tempData.h"
#include "hmErosion.h"
#include "hmNoise.h"
#include "hmRandom.h"
#include "misc/log.h"

namespace {

// Both hooks start out null, so hm_progress and stage_done do nothing until set_progress_hook or
// set_stage_hook installs a callback.
ProgressHook g_progress_hook = nullptr;
StageHook g_stage_hook = nullptr;

// Reports that a generator stage has ended. generate_heightmap calls it with stages 0 to 8 in
// order, whether or not the stage's random feature ran.
void stage_done(int stage, const char* name) {
  if (g_stage_hook) g_stage_hook(stage, name);
}

// One float per heightmap cell. add_rock_layer borrows it through tempData, so the large array
// does not have to live on the stack.
struct FractalBuffer {
  float v[HMAP_CELLS];
};

// Stage constants of the pipeline.
constexpr float ROCK1_MAX_HT = 15.0f;
constexpr float ROCK2_MAX_HT = 20.0f;
constexpr float ROCK_ROUGHNESS = 0.5f;
// The alpha byte that blend_ramp_color writes into the quantised ramp colour before blending.
constexpr int OPAQUE_ALPHA = 255;
// Each chance is tested against a fresh rnd_uniform draw. The draw is used up even when the stage
// is skipped, so the random sequence of later stages does not depend on earlier outcomes.
constexpr double HILLS_CHANCE = 0.3, PLATES_CHANCE = 0.3, FAULTS_CHANCE = 0.7, BUILDINGS_CHANCE = 0.3;
// Must be a power of two, because add_hills and add_plates assert it and derive log2_tile from it.
constexpr int FEATURE_TILE = 8;
constexpr float HILLS_MAX_HT = 25.0f;
constexpr float PLATES_MAX_HT = 30.0f;
constexpr float PLATES_WARP = 0.15f;
constexpr int PLATES_OCTAVES = 5;
constexpr float PLATES_SHARPNESS = 4.0f;
// These are packed colours, unpacked with unpack_color to form the two ends of the fault ramp.
constexpr uint32_t FAULT_COLOR_FROM = 0xC8967846u;
constexpr uint32_t FAULT_COLOR_TO = 0x64963C0Fu;

// Each pattern digit d becomes a raised height of d * scale / 9 * 0.25. For example, digit 9 with
// scale 27 gives 6.75, and digit 8 gives 6.0.
struct BuildingTemplate {
  int nx, nz;
  float scale;
  const char* pattern;  // (nz + 1) rows of (nx + 1) digits
};
// stamp_building picks one of these four templates from the low two bits of its template draw.
const BuildingTemplate BUILDINGS[4] = {
    {4, 4, 27.0f, "00000" "08880" "08980" "08880" "00000"},
    {18, 18, 27.0f,
     "0000000000000000000" "0888000000000008880" "0898664466644668980" "0888664466644668880"
     "0066444444444446600" "0066444444444446600" "0055440000000445500" "0055440000000445500"
     "0066440088800446600" "0066440089800446600" "0066440088800446600" "0055440000000445500"
     "0055440000000445500" "0066444444444446600" "0066444444444446600" "0888664466644668880"
     "0898664466644668980" "0888000000000008880" "0000000000000000000"},
    {3, 2, 6.0f, "0000" "0990" "0000"},
    {2, 3, 6.0f, "000" "090" "090" "000"},
};

// Counts halvings until tile is at most 1, which gives the exact log2 for a power of two (8 gives
// 3). An input of 0 or 1 gives 0.
int log2_of(int tile) {
  int n = 0;
  while (tile > 1) {
    tile >>= 1;
    n++;
  }
  return n;
}

// Blends a ramp colour into a surface cell: the colour quantised to bytes
// with the given alpha byte, mixed over the old colour by the ramp's A.
inline void blend_ramp_color(SurfaceCell& cell, Float4 c, int alpha, int material) {
  // The RGB part is quantised through pack_color, then the given alpha byte replaces the top byte.
  // The ramp's w component is the blend weight, not the alpha.
  uint32_t q = (pack_color({c.x, c.y, c.z, 0.0f}) & 0x00FFFFFFu) | ((uint32_t)alpha << 24);
  Float4 n = unpack_color(q), o = unpack_color(cell.color);
  cell.color = pack_color({o.x + c.w * (n.x - o.x), o.y + c.w * (n.y - o.y), o.z + c.w * (n.z - o.z),
                           o.w + c.w * (n.w - o.w)});
  // A material of -1 leaves the cell's surface class untouched. Any other value replaces only the
  // SURFACE_CLASS_MASK bits.
  if (material != -1) cell.classes = (cell.classes & ~SURFACE_CLASS_MASK) | ((uint32_t)material & SURFACE_CLASS_MASK);
}

// trunc(v * 100) as a material amount; negative rounding noise gives 0.
inline uint32_t hundredths(float v) {
  float h = v * 100.0f;
  // The negated comparison also returns 0 for NaN.
  if (!(h > 0.0f)) return 0;
  // 4294967040 is the largest float below 2^32, so anything at or above it saturates instead of
  // overflowing the cast.
  if (h >= 4294967040.0f) return 0xFFFFFFFFu;
  return (uint32_t)h;
}

// v modulo 256 moved into (-128, 128].
inline float wrap_offset(float v) { return v - 256.0f * std::ceil((v - 128.0f) / 256.0f); }

}  // namespace

void set_progress_hook(ProgressHook hook) { g_progress_hook = hook; }
// Callers pass -1 as the fraction for stages that report no progress figure.
void hm_progress(const char* text, float fraction) {
  if (g_progress_hook) g_progress_hook(text, fraction);
}
void set_stage_hook(StageHook hook) { g_stage_hook = hook; }

// With f = i / 256, entry i matches position i in ramp_lookup. For example, entry 128 is halfway
// between from and to.
void make_color_ramp(ColorRamp& ramp, Float4 from, Float4 to) {
  for (int i = 0; i < COLOR_RAMP_SIZE; i++) {
    float f = (float)i / 256.0f;
    ramp.entry[i] = {from.x + f * (to.x - from.x), from.y + f * (to.y - from.y), from.z + f * (to.z - from.z),
                     from.w + f * (to.w - from.w)};
  }
}

// Clamps p to 0..256 and then interpolates between entries i and i + 1. For p = 100.25 the result
// lies a quarter of the way from entry 100 to entry 101. Because p < 256 at that point, i + 1 is
// at most 256.
Float4 ramp_lookup(const ColorRamp& ramp, float p) {
  if (!(p > 0.0f)) return ramp.entry[0];  // also NaN
  if (p >= 256.0f) return ramp.entry[256];
  int i = (int)p;
  float f = p - (float)i;
  const Float4 &a = ramp.entry[i], &b = ramp.entry[i + 1];
  return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z), a.w + f * (b.w - a.w)};
}

// Clears the world, runs the whole pipeline and logs its time and height range. It has no failing
// path and always returns true.
bool create_world() {
  hm_progress("Generating new world...", -1.0f);
  auto start = std::chrono::steady_clock::now();
  clear_world();
  generate_heightmap();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  logLine("generated hmap in %d ms", (int)ms);
  hm_progress("Computing shadows...", -1.0f);
  HeightRange r = height_range();
  logLine("ht range %g .. %g", r.lowest, r.highest);
  logLine("array size %dM (%dx%d)", 0, HMAP_SIZE, HMAP_SIZE);
  return true;
}

// The world comes entirely from the order of random draws below. Moving a stage or a draw changes
// every later stage.
void generate_heightmap() {
  noise_init();
  stage_done(0, "noise_init");

  hm_progress("Adding basic rock", -1.0f);
  Float4 v = rnd_vec_signed(0.15f);
  Float4 colour1 = {v.x + 0.3f, v.y + 0.3f, v.z + 0.3f, v.w + 1.0f};
  ColorRamp ramp;
  // Both ends of the ramp are colour1, so the first rock layer gives every cell the same colour
  // whatever its fractal value.
  make_color_ramp(ramp, colour1, colour1);
  add_rock_layer(&ramp, LT_ROCK, 0.0f, ROCK1_MAX_HT, OPAQUE_ALPHA, ROCK_ROUGHNESS);
  stage_done(1, "rock1");

  v = rnd_vec_unsigned(0.4f);
  Float4 colour2 = {colour1.x + v.x + 0.2f, colour1.y + v.y + 0.2f, colour1.z + v.z + 0.2f, colour1.w + v.w + 0.0f};
  // Low fractal values take colour2 and high ones colour1.
  make_color_ramp(ramp, colour2, colour1);
  add_rock_layer(&ramp, LT_ROCK, 0.0f, ROCK2_MAX_HT, OPAQUE_ALPHA, ROCK_ROUGHNESS);
  stage_done(2, "rock2");

  if (rnd_uniform() < HILLS_CHANCE) {
    float h = (float)rnd_uniform();
    add_hills(FEATURE_TILE, 0.0f, h * HILLS_MAX_HT, 1.0f);
  }
  stage_done(3, "hills");

  if (rnd_uniform() < PLATES_CHANCE) {
    hm_progress("Adding faults", -1.0f);
    float s = (float)rnd_uniform();
    add_plates(FEATURE_TILE, 1, 0.0f, s * PLATES_MAX_HT, PLATES_WARP, PLATES_OCTAVES, PLATES_SHARPNESS);
  }
  stage_done(4, "plates");

  if (rnd_uniform() < FAULTS_CHANCE) {
    uint32_t count = 5 + rnd_below(5);
    make_color_ramp(ramp, unpack_color(FAULT_COLOR_FROM), unpack_color(FAULT_COLOR_TO));
    for (uint32_t k = 0; k < count; k++) {
      hm_progress("Generating faults", (float)((k + 0.5) / count));
      float angle = (float)rnd_angle();
      // Scales the draw into a range that starts at 0.1. The shift sets the fault's base offset in
      // stamp_fault.
      float shift = (float)(rnd_uniform() * 0.79999995 + 0.1);
      float size = (float)((rnd_uniform() + 1.0) * 10.0);
      float zc = (float)(rnd_uniform() * 256.0);
      float xc = (float)(rnd_uniform() * 256.0);
      double sin_a, cos_a;
      sincos_det(angle, sin_a, cos_a);
      stamp_fault(&ramp, LT_ROCK, xc, zc, (float)cos_a, (float)sin_a, size, shift, OPAQUE_ALPHA, hm_height);
    }
  }
  stage_done(5, "faults");

  // Erosion runs after the faults and before the buildings, so the stamped buildings are never
  // eroded.
  erode_droplets(EROSION_DROPLETS, DEFAULT_EROSION_PARAMS);
  stage_done(6, "erosion");

  if (rnd_uniform() < BUILDINGS_CHANCE) {
    uint32_t count = 10 + rnd_below(30);
    for (uint32_t i = 0; i < count; i++) {
      hm_progress("Adding buildings", (float)((i + 0.5) / count));
      // The draws are taken as template, z, x, but they are passed to stamp_building as x, z,
      // template.
      uint32_t t = rnd_next();
      uint32_t z = rnd_next();
      uint32_t x = rnd_next();
      stamp_building(x, z, t);
    }
  }
  stage_done(7, "buildings");

  hm_progress("Recentering map", -1.0f);
  // After recentring, heights span -half .. half, and that half range is stored for later use.
  float half = recenter_heights();
  hm_height_range_const = {0.0f, half, 0.0f, 1.0f};
  // The previous water state and the target heights both start equal to the final generated state.
  memcpy(hm_water_prev, hm_water, sizeof(hm_water));
  memcpy(hm_target_height, hm_height, sizeof(hm_height));
  stage_done(8, "recentred");
}

// Builds a wrapping fractal by repeated refinement. It starts from four -0.5 seeds at spacing
// HMAP_SIZE / 2 and halves the spacing c at each level. Each level adds noise scaled by amplitude,
// and the amplitude is multiplied by roughness afterwards. With a 256 map this runs levels c = 128
// down to 2.
void fill_fractal(float* buffer, float amplitude, float roughness) {
  constexpr int TOP = HMAP_SIZE / 2;
  // Each level reads the coarse values as they were before the level; the
  // wrap means later cells read corners already rewritten, so keep a copy.
  static float coarse[(HMAP_SIZE / 2) * (HMAP_SIZE / 2)];
  buffer[hm_index(0, 0)] = -0.5f;
  buffer[hm_index(0, TOP)] = -0.5f;
  buffer[hm_index(TOP, 0)] = -0.5f;
  buffer[hm_index(TOP, TOP)] = -0.5f;
  for (int c = TOP; c > 1; c /= 2) {
    int d = c / 2, n = HMAP_SIZE / c;
    for (int a = 0; a < n; a++)
      for (int b = 0; b < n; b++) coarse[a * n + b] = buffer[(a * c) * HMAP_SIZE + b * c];
    for (int a = 0; a < n; a++) {
      int l = a * c;
      const float* row0 = coarse + a * n;
      // The row and column after the last wrap to index 0, so the fractal tiles seamlessly across
      // the map edge.
      const float* row1 = coarse + ((a + 1) % n) * n;
      for (int b = 0; b < n; b++) {
        int m = b * c, b1 = (b + 1) % n;
        float p00 = row0[b], p01 = row0[b1], p10 = row1[b], p11 = row1[b1];
        float* out = buffer + l * HMAP_SIZE + m;
        // Each of the four output cells weights its nearest coarse corner 9, the two adjacent
        // corners 3 and the opposite corner 1, out of 16. The four rnd_uniform draws per coarse
        // cell come in a fixed order. out[0] overwrites the coarse point itself, which is why the
        // copy is needed.
        out[0] = (9.0f * p00 + 3.0f * (p01 + p10) + p11) / 16.0f + (float)rnd_uniform() * amplitude;
        out[d] = (9.0f * p01 + 3.0f * (p11 + p00) + p10) / 16.0f + (float)rnd_uniform() * amplitude;
        out[d * HMAP_SIZE] = (9.0f * p10 + 3.0f * (p11 + p00) + p01) / 16.0f + (float)rnd_uniform() * amplitude;
        out[d * HMAP_SIZE + d] = (9.0f * p11 + 3.0f * (p10 + p01) + p00) / 16.0f + (float)rnd_uniform() * amplitude;
      }
    }
    amplitude *= roughness;
  }
}

// Each cell gets v * span + min_ht added to its height. When a ramp is given, the cell's colour is
// looked up at v * 256.
void add_rock_layer(const ColorRamp* ramp, int material, float min_ht, float max_ht, int alpha, float roughness) {
  ASSERT(min_ht <= max_ht);
  ASSERT(min_ht >= 0);
  tempData<FractalBuffer> scratch;
  float* buffer = scratch.take()->v;
  fill_fractal(buffer, 1.0f, roughness);
  float span = max_ht - min_ht;
  for (int i = 0; i < HMAP_CELLS; i++) {
    float v = buffer[i];
    if (ramp) blend_ramp_color(hm_surface[i], ramp_lookup(*ramp, v * 256.0f), alpha, material);
    hm_height[i] += v * span + min_ht;
  }
  scratch.giveBack();
}

// Each cell takes the tallest weighted hill among the nine nearby feature points, using the
// maximum rather than the sum. The weight 1 - d^2 / radius^2 reaches 0 at the radius. Coordinates
// are x * tile / 256, so tile feature cells span the map.
void add_hills(int tile, float min_ht, float max_ht, float radius) {
  ASSERT((tile & (tile - 1)) == 0 && tile > 0);
  int log2_tile = log2_of(tile);
  float values[256];
  for (float& v : values) v = (float)(min_ht + (max_ht - min_ht) * rnd_uniform());
  float r2 = radius * radius;
  CellPoint pts[9];
  for (int z = 0; z < HMAP_SIZE; z++) {
    for (int x = 0; x < HMAP_SIZE; x++) {
      cell_neighbours(log2_tile, (float)(x * tile) / 256.0f, (float)(z * tile) / 256.0f, pts);
      float h = 0.0f;
      for (const CellPoint& p : pts) {
        float w = 1.0f - (p.dx * p.dx + p.dy * p.dy) / r2;
        if (w > 0.0f) h = std::max(h, values[cell_hash(p.id)] * w);
      }
      hm_height[hm_index(x, z)] += h;
    }
  }
}

// Each cell takes its nearest plate value. It blends towards the second nearest plate near their
// border, where k is small, and removes the height lost below the higher plate from the layers.
// Example: value1 = 10, value2 = 20 and k = 0.5 give m = 12.5 and remove hundredths(7.5) = 750.
void add_plates(int tile, int warp_tile_factor, float min_ht, float max_ht, float warp, int octaves,
                float sharpness) {
  ASSERT((tile & (tile - 1)) == 0 && tile > 0);
  int log2_tile = log2_of(tile);
  float values[256];
  for (float& v : values) v = (float)(min_ht + (max_ht - min_ht) * rnd_uniform());
  int warp_tile = tile * warp_tile_factor;
  float t = (float)warp_tile / 256.0f, s = (float)tile / 256.0f;
  CellNearest near;
  for (int z = 0; z < HMAP_SIZE; z++) {
    const float zf = (float)z;
    // Steps four cells at a time, which relies on HMAP_SIZE being a multiple of 4.
    for (int x0 = 0; x0 < HMAP_SIZE; x0 += 4) {
      // The warp noise of four cells at once; the rest cell by cell.
      float xt[4], zt[4], wx[4], wz[4];
      for (int l = 0; l < 4; l++) {
        xt[l] = (float)(x0 + l) * t;
        zt[l] = zf * t;
      }
      fractal2_x4(warp_tile, octaves, xt, zt, 0.5f, wx);
      // Swapping the coordinate arrays gives a second, different noise value for the z component
      // of the warp.
      fractal2_x4(warp_tile, octaves, zt, xt, 0.5f, wz);
      for (int l = 0; l < 4; l++) {
        const int x = x0 + l;
        const float xf = (float)x;
        cell_nearest(log2_tile, xf * s + wx[l] * warp, zf * s + wz[l] * warp, near);
        float value1 = values[cell_hash(near.point[0].id)], value2 = values[cell_hash(near.point[1].id)];
        float k = sharpness / s * (std::sqrt(near.dist2[1]) - std::sqrt(near.dist2[0])) /
                  std::max(std::fabs(value1 - value2), 0.1f);
        int i = hm_index(x, z);
        float m;
        if (k > 1.0f) {
          m = value1;
        } else {
          m = ((value1 - value2) * k + value1 + value2) / 2.0f;
          remove_material(hm_layers[i], hundredths(std::max(value1, value2) - m));
        }
        hm_height[i] += m;
      }
    }
  }
}

// Adds a fault inside an ellipse with semi-axes 64 along the direction and 128 across it. Heights
// follow a noisy scarp profile that is clamped between a lower and an upper bound, and both bounds
// fade to 0 at the rim.
void stamp_fault(const ColorRamp* ramp, int material, float x, float z, float dir_x, float dir_z, float size,
                 float shift, int alpha, float* heights) {
  constexpr int PROFILE = 257;
  float len = std::sqrt(dir_x * dir_x + dir_z * dir_z);
  float cx = 0.0f, cz = 0.0f;
  if (len > 0.0f) {
    cx = dir_x / len;
    cz = dir_z / len;
  }
  // Example: size 10 and shift 0.5 give upper 7.5, lower -2.5 and base -2.5.
  float upper = 0.75f * size, lower = -0.25f * size, base = (shift - 0.75f) * size;

  float o = (float)((double)(z + x) + rnd_uniform() * 256.0);
  float coarse[PROFILE], fine[PROFILE];
  for (int j = 0; j < PROFILE; j++) {
    float p = (float)j * 0.005f + o;
    coarse[j] = fractal1(p, 4, 0.5f);
    fine[j] = fractal1(16.0f * p, 3, 0.5f);
  }

  float col_dx[HMAP_SIZE];
  // wrap_offset gives the wrapped distance in (-128, 128], so a fault near an edge continues on
  // the opposite side.
  for (int q = 0; q < HMAP_SIZE; q++) col_dx[q] = wrap_offset((float)q - x);
  for (int r = 0; r < HMAP_SIZE; r++) {
    float dz = wrap_offset((float)r - z);
    for (int q = 0; q < HMAP_SIZE; q++) {
      float dx = col_dx[q];
      float a = cx * dx + cz * dz;
      float b = -cz * dx + cx * dz;
      float ea = a / 64.0f, eb = b / 128.0f;
      float e = ea * ea + eb * eb;
      if (!(e < 1.0f)) continue;
      // Inside the ellipse |b| < 128, so i lies in -128..127 and j0 + 1 stays within the 257
      // profile samples.
      int i = floor_to_int(b);
      float f = b - (float)i;
      int j0 = i + 128;
      float co = coarse[j0] + f * (coarse[j0 + 1] - coarse[j0]);
      float fi = fine[j0] + f * (fine[j0 + 1] - fine[j0]);
      float scarp = ((co + fi / 16.0f) * 40.0f + a) * (4.0f - (1.0f - fi) * 0.7f);
      float ie = 1.0f - e;
      // A smoothstep of 1 - e: w is 1 at the centre and 0 at the rim.
      float w = (3.0f - 2.0f * ie) * ie * ie;
      float hi = w * upper, lo = w * lower;
      float offset;
      int cell = r * HMAP_SIZE + q;
      if (scarp > hi) {
        offset = hi;
      } else if (scarp < lo) {
        offset = lo;
      } else {
        offset = scarp;
        // Only cells whose scarp lies between the bounds get the ramp colour, placed by where the
        // scarp sits between lo and hi.
        if (ramp) blend_ramp_color(hm_surface[cell], ramp_lookup(*ramp, (scarp - lo) / (hi - lo) * 256.0f), alpha, material);
      }
      heights[cell] += w * base + offset;
    }
  }
}

// Flattens a (nx + 1) by (nz + 1) patch to its average height and then raises it by the template.
// Each layer column records the foundation added or the material removed, plus the building body.
void stamp_building(uint32_t x_draw, uint32_t z_draw, uint32_t template_draw) {
  const BuildingTemplate& t = BUILDINGS[template_draw & 3];
  // Centres the template on the drawn cell. hm_index wraps cells that fall off the map.
  int z0 = (int)(z_draw & 255) - t.nz / 2, x0 = (int)(x_draw & 255) - t.nx / 2;
  float sum = 0.0f;
  for (int j = 0; j <= t.nz; j++)
    for (int i = 0; i <= t.nx; i++) sum += hm_height[hm_index(x0 + i, z0 + j)];
  float avg = sum / (float)((t.nz + 1) * (t.nx + 1));
  for (int j = 0; j <= t.nz; j++) {
    for (int i = 0; i <= t.nx; i++) {
      int digit = t.pattern[j * (t.nx + 1) + i] - '0';
      float b = (float)digit * t.scale / 9.0f * 0.25f;
      int cell = hm_index(x0 + i, z0 + j);
      float old = hm_height[cell];
      hm_height[cell] = avg + b;
      LayerColumn& col = hm_layers[cell];
      if (avg - old > 0.0f)
        add_material(col, LT_FOUNDATION, hundredths(avg - old));
      else
        remove_material(col, hundredths(old - avg));
      uint32_t body = hundredths(b);
      if (body > 0) add_material(col, LT_BUILDING, body);
    }
  }
}

HeightRange height_range() {
  HeightRange r = {hm_height[0], hm_height[0]};
  for (float v : hm_height) {
    if (v < r.lowest)
      r.lowest = v;
    else if (v > r.highest)
      r.highest = v;
  }
  return r;
}

// Example: a range of -10 .. 30 gives a midpoint of 10, so heights become -20 .. 20 and the
// function returns 20.
float recenter_heights() {
  HeightRange r = height_range();
  float mid = (r.lowest + r.highest) / 2.0f;
  for (float& v : hm_height) v -= mid;
  return (r.highest - r.lowest) / 2.0f;
}
