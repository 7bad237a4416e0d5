// The land: the outer mesh (with DISTANT its quads 40 cells or more from the
// camera), with INST the instanced fine patches at the centre of the window
// (with INST,NEAR those within 15 cells of the camera, with INST,FOLD those
// 24 cells or more away), and with FAR the coarse grid of the wrapped world
// beyond the window.
// vertex c0..c3: view-projection rows; c4: camera position; c16: cell to
// texture coordinates (scale xy; zw the half texel of the per-cell textures).
// pixel c0: sun direction (xyz), cosine of the sun's glow cone (w);
// c1..c10: the sky colours (sunlight, sky light, ground bounce, zenith,
// horizon away from and towards the sun, sun disc, haze, (haze density per
// 100 units, sun radius, glow sharpness), below the horizon).
// s0: aperture (horizons), s1: normals and surface height, s2: surface
// colour (rgb) and how burnt each cell is (alpha), s4: detail.
// FAR: vertex c17 = (window origin x, z, cells per grid step); stream 1 the
// grid's surface and water depth.
// INST: vertex c17 = (first cell x, z of the fine block, its size in cells),
// with FOLD c18 = the square of the patches that do not fold (x, z of its
// first and of its last corner); s5 land plus water height per cell (read by the vertex stage).
//@variants DISTANT INST INST,NEAR INST,FOLD FAR

//@vertex
#ifdef INST
layout(location = POSITION0) in vec2 inUV;
layout(location = POSITION1) in vec2 inCell;
layout(location = POSITION2) in vec4 inHeights;
layout(binding = 5) uniform sampler2D s5;
#elif defined(FAR)
layout(location = POSITION0) in vec2 inGrid;
layout(location = POSITION1) in vec2 inSurface;  // (lowered surface, water depth)
out float farWater;
#else
layout(location = POSITION0) in vec2 inCell;
layout(location = POSITION1) in float inHeight;
#endif
out vec3 worldPos;
out vec3 viewVec;
// The 256-texel maps hold cell (x, z) at texel (x, z): half a texel in. The
// normal map has four texels per cell side, its texel 4 x on corner x.
out vec2 uvNormal;
out vec2 uvCell;
void main() {
#ifdef INST
  vec2 uv = inUV;
#ifdef FOLD
  // Far from the camera a patch is a few pixels tall, and the software
  // renderer shades whole blocks of pixels around every tiny triangle: the
  // 4 x 4 grid folds to 2 x 2 (each odd vertex onto an even neighbour; the
  // emptied triangles cover no pixel). A column (row) folds the same way in
  // every patch, so neighbours fold their shared edges alike: away from the
  // square of unfolded patches in the column just before it and away from
  // the block's edge in its last column, else towards higher x (z). Vertices
  // on that square's border keep their place along it, so the unfolded
  // patches' edges meet them without T-junctions; vertices on the block's
  // border (a straight line there) move to the cell's corners along it, as
  // the outer land has only those.
  vec2 up = floor(inUV * 2.0 + 0.5) * 0.5, down = ceil(inUV * 2.0 - 0.5) * 0.5;
  vec2 blockLast = vc[17].xy + vc[17].z - 1.0;
  bvec2 foldDown = bvec2(inCell.x == vc[18].x - 1.0 || inCell.x == blockLast.x,
                         inCell.y == vc[18].y - 1.0 || inCell.y == blockLast.y);
  vec2 folded = mix(up, down, foldDown);
  vec2 corner = floor(inUV + 0.5);
  vec2 p = inCell + inUV;
  bool squareAlongX = (p.y == vc[18].y || p.y == vc[18].w) && p.x >= vc[18].x && p.x <= vc[18].z;
  bool squareAlongZ = (p.x == vc[18].x || p.x == vc[18].z) && p.y >= vc[18].y && p.y <= vc[18].w;
  bool edgeAlongX = p.y == vc[17].y || p.y == vc[17].y + vc[17].z;
  bool edgeAlongZ = p.x == vc[17].x || p.x == vc[17].x + vc[17].z;
  uv = vec2(squareAlongX ? inUV.x : edgeAlongX ? corner.x : folded.x,
            squareAlongZ ? inUV.y : edgeAlongZ ? corner.y : folded.y);
#endif
  vec2 xz = inCell + uv;
  // Bilinear over the cell's corners: on the patch's border this is the
  // straight edge of the outer mesh, so the two meet without cracks.
  float h = mix(mix(inHeights.x, inHeights.y, uv.x), mix(inHeights.z, inHeights.w, uv.x), uv.y);
  // Inside the cell, the land follows a smooth (cubic B-spline) surface of
  // the heights rather than the cell's straight lines, so that near ridges
  // make round silhouettes; the smoothing fades out over the outer cells of
  // the fine block (vertex c17.xy: its first cell; z: its size) to keep the
  // straight border shared with the outer mesh. Only where the cell's
  // corners differ (a cell with flat corners stays flat).
  vec2 inside = min(xz - vc[17].xy, vc[17].xy + vc[17].z - xz);
  float smoothing = clamp(min(inside.x, inside.y) / 4.0, 0.0, 1.0);
  if (smoothing > 0.0) {
    vec2 i = floor(xz), f = xz - i;
    vec2 f2 = f * f, f3 = f2 * f;
    vec2 w0 = (1.0 - 3.0 * f + 3.0 * f2 - f3) / 6.0;
    vec2 w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
    vec2 w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
    vec2 w3 = f3 / 6.0;
    vec2 g0 = w0 + w1, g1 = w2 + w3;
    vec2 h0 = (i - 1.0 + w1 / g0 + 0.5) / 256.0, h1 = (i + 1.0 + w3 / g1 + 0.5) / 256.0;
    float cubic = g0.y * (g0.x * textureLod(s5, vec2(h0.x, h0.y), 0.0).r + g1.x * textureLod(s5, vec2(h1.x, h0.y), 0.0).r) +
                  g1.y * (g0.x * textureLod(s5, vec2(h0.x, h1.y), 0.0).r + g1.x * textureLod(s5, vec2(h1.x, h1.y), 0.0).r);
    // The texture holds land plus water: where it parts from the land here,
    // water is near, and the land keeps its straight lines under it.
    float linear = textureLod(s5, (xz + 0.5) / 256.0, 0.0).r;
    smoothing *= 1.0 - smoothstep(0.02, 0.1, abs(linear - h));
    h += (cubic - linear) * smoothing;
  }
#elif defined(FAR)
  vec2 xz = vc[17].xy + inGrid * vc[17].z;
  float h = inSurface.x;
  farWater = inSurface.y;
#else
  vec2 xz = inCell;
  float h = inHeight;
#endif
  worldPos = vec3(xz.x, h, xz.y);
  viewVec = worldPos - vc[4].xyz;
  uvCell = xz * vc[16].xy + vc[16].zw;
  uvNormal = xz * vc[16].xy + vc[16].zw * 0.25;
  gl_Position = worldPos.x * vc[0] + worldPos.y * vc[1] + worldPos.z * vc[2] + vc[3];
}

//@pixel
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
layout(binding = 2) uniform sampler2D s2;
layout(binding = 4) uniform sampler2D s4;
in vec3 worldPos;
in vec3 viewVec;
in vec2 uvNormal;
in vec2 uvCell;
#ifdef FAR
in float farWater;
#endif

//@include sky_color.shi
//@include surface_light.shi

// Cubic B-spline filtering of a 256-texel map from four bilinear taps: the
// per-cell colours blend into smooth curves instead of showing the cells'
// staircase up close.
vec4 smoothSample(sampler2D s, vec2 uv) {
  vec2 p = uv * 256.0 - 0.5;
  vec2 i = floor(p), f = p - i;
  vec2 f2 = f * f, f3 = f2 * f;
  vec2 w0 = (1.0 - 3.0 * f + 3.0 * f2 - f3) / 6.0;
  vec2 w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
  vec2 w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
  vec2 w3 = f3 / 6.0;
  vec2 g0 = w0 + w1, g1 = w2 + w3;
  vec2 h0 = (i - 1.0 + w1 / g0 + 0.5) / 256.0, h1 = (i + 1.0 + w3 / g1 + 0.5) / 256.0;
  return g0.y * (g0.x * texture(s, vec2(h0.x, h0.y)) + g1.x * texture(s, vec2(h1.x, h0.y))) +
         g1.y * (g0.x * texture(s, vec2(h0.x, h1.y)) + g1.x * texture(s, vec2(h1.x, h1.y)));
}

void main() {
  vec3 sun = pc[0].xyz;

  vec4 nt = texture(s1, uvNormal);
  vec2 nxz = nt.xy * 2.0 - 1.0;
  vec3 n = normalize(vec3(nxz.x, sqrt(max(1.0 - dot(nxz, nxz), 0.0)), nxz.y));
  float surface = mapSurface(uvNormal);
  // The outer mesh's two triangles per cell and the smooth surface of the
  // map part by up to a few tenths on steep ground; only water deeper than
  // that counts (water surfaces are flat, so the normal tells them apart).
#ifdef FAR
  // The coarse grid's heights are smoothed and lowered: it cannot tell water.
  float depth = 0.0;
#else
  float depth = max(surface - worldPos.y - (0.04 + 0.8 * (1.0 - n.y)), 0.0);
#endif

  // Detail: two scales of the detail texture up close, a broad one further
  // out; steep ground gets more of it than flat ground.
  // The software renderer pays for every texture read whether its weight is
  // 0 or not, so each variant reads only the octaves its pixels can reach:
  // the fine one fades out by 40 cells from the camera, which no pixel of
  // DISTANT or the far land comes within; the finest by 14, which only the
  // centre patches of NEAR do (the outer land stays 30 cells away).
  float dist = length(viewVec);
#if defined(FAR) || defined(DISTANT)
  float near = 0.0, fine = 0.0;
#else
  float near = 1.0 - smoothstep(8.0, 40.0, dist);
  float fine = texture(s4, worldPos.xz * 0.31).r - 0.5;
#endif
  float mid = texture(s4, worldPos.xz * 0.071 + vec2(0.37, 0.11)).r - 0.5;
  float broad = texture(s4, worldPos.xz * 0.013 + vec2(0.71, 0.53)).r - 0.5;
  float steep = 1.0 - n.y;

  // Surface colour (deepened: the map's colours are pale), with the overlay
  // laid over it; the detail frays the overlay's edge, and half-burnt ground
  // at a scorch mark's rim turns rust-brown.
  // The colours change per cell; wobbling the lookup by up to a cell turns
  // the staircase of a colour boundary into a ragged natural edge.
#ifdef FAR
  // Far away a cell is a few pixels: plain filtering is enough.
  vec2 uvColor = uvCell;
  vec4 surfaceColor = texture(s2, uvColor);
#else
  vec2 wobble = vec2(texture(s4, worldPos.xz * 0.043 + vec2(0.21, 0.67)).r,
                     texture(s4, worldPos.zx * 0.047 + vec2(0.59, 0.13)).r) - 0.5;
  vec2 uvColor = uvCell + wobble * (2.4 / 256.0);
  vec4 surfaceColor = smoothSample(s2, uvColor);
#endif
  vec3 albedo = surfaceColor.rgb;
  albedo = albedo * albedo * 1.3;
  // The generated colours can be vivid; pull them a little towards grey so
  // that stone and soil still read as such.
  albedo = mix(vec3(dot(albedo, vec3(0.3, 0.5, 0.2))), albedo, 0.8);
  // Very close, a finer octave still, so the ground under the player keeps
  // grain instead of turning to smooth colour.
#ifdef NEAR
  float veryNear = 1.0 - smoothstep(3.0, 14.0, dist);
  float grain = texture(s4, worldPos.xz * 1.37 + vec2(0.29, 0.83)).r - 0.5;
#else
  float veryNear = 0.0, grain = 0.0;
#endif
  // The colour's alpha holds the scorch marks: how burnt a cell is.
  // Smoothly filtered with the colours' wobble, so a mark is a ragged round
  // patch, not a block of cells; then a ramp from singed, rust-brown ground
  // at the rim to charcoal in the middle, flecked with ash, keeping some of
  // the ground's own pattern so that a mark up close is burnt ground rather
  // than a flat blot.
#ifdef FAR
  float burn = surfaceColor.a;
#else
  float burn = clamp(surfaceColor.a, 0.0, 1.0);
#endif
  float cover = clamp(burn * 1.4 + (fine + mid) * 1.6 * burn * (1.0 - burn), 0.0, 1.0);
  if (cover > 0.0) {
    float core = smoothstep(0.45, 0.95, cover + (fine + mid) * 0.3);
    float ground = clamp(dot(albedo, vec3(0.3, 0.5, 0.2)) * 2.5, 0.4, 1.3);
    // Grain of the burn: the detail octaves, sharper up close.
    float char = fine * near + grain * veryNear + 0.6 * mid;
    vec3 singed = vec3(0.24, 0.14, 0.07) * ground;
    vec3 charcoal = vec3(0.085, 0.075, 0.065) * (0.8 + 0.5 * ground) * (1.0 + 1.6 * char);
    vec3 burnt = mix(singed, charcoal, core);
    float ash = smoothstep(0.08, 0.3, char) * core;
    burnt = mix(burnt, vec3(0.40, 0.38, 0.35), ash * 0.6);
    albedo = mix(albedo, burnt, cover);
  }

  float detail = fine * near * (0.9 + steep) + grain * veryNear * 0.6 + mid * (0.7 + steep) + broad * 0.8;
  albedo *= clamp(1.0 + detail, 0.3, 1.7);

  // Sun, with the shadow of the horizon towards the sun, and the sky's light
  // through the aperture.
  vec4 horizons = texture(s0, uvCell);
  vec2 sh = sun.xz;
  float sl = length(sh);
  vec4 w = sl > 1e-4 ? max(vec4(sh.x, sh.y, -sh.x, -sh.y) / sl, 0.0) : vec4(0.25);
  w *= w;
  float horizon = dot(horizons, w) / max(dot(w, vec4(1.0)), 1e-4);
  float shadow = smoothstep(horizon - 0.1, horizon + 0.1, sun.y);
  float openness = dot(vec4(1.0) - horizons, vec4(0.25));
  float skyOpen = mix(0.35, 1.0, openness * openness);
  float direct = max(dot(n, sun), 0.0) * shadow;
  // Sky light comes mostly from above, and a little more from the sun's side
  // of the sky (its glow); the ground bounces light up into steep faces.
  vec2 sunSide = sl > 1e-4 ? sh / sl : vec2(0.0);
  float glowSide = max(dot(n.xz, sunSide), 0.0) * (1.0 - n.y * 0.5);
  vec3 light = pc[1].rgb * direct +
               (pc[2].rgb * (0.7 + 0.3 * n.y) * 1.4 + pc[6].rgb * glowSide * 0.25) * skyOpen +
               pc[3].rgb * (0.35 + 0.65 * (1.0 - n.y)) * (0.5 + 0.5 * openness);
  vec3 col = albedo * light;

  // Under water: light fades with depth, red first, and the water's own
  // colour takes over.
  if (depth > 0.0) {
    float d = depth + 0.05;
    vec3 absorbed = exp(-d * vec3(0.55, 0.16, 0.10));
    vec3 waterLight = pc[1].rgb * max(sun.y, 0.0) + pc[2].rgb;
    vec3 scatter = vec3(0.015, 0.075, 0.085) * waterLight;
    col = col * absorbed + scatter * (1.0 - exp(-d * 0.45));
  }

#ifdef FAR
  // Water far away: its colour and the sky it reflects, as the water mesh
  // shows it nearer.
  float wet = smoothstep(0.05, 0.5, farWater);
  if (wet > 0.0) {
    vec3 v = normalize(viewVec);
    vec3 r = reflect(v, vec3(0.0, 1.0, 0.0));
    r.y = max(r.y, 0.02);
    float fresnel = 0.06 + 0.8 * pow(1.0 - clamp(-v.y, 0.0, 1.0), 3.0);
    vec3 waterLight = pc[1].rgb * max(sun.y, 0.0) + pc[2].rgb;
    vec3 water = mix(vec3(0.03, 0.11, 0.12) * waterLight, skyColor(normalize(r)) * vec3(0.85, 0.92, 0.95), fresnel);
    col = mix(col, water, wet);
  }
#endif
  oC0 = vec4(clamp(applyDistance(col, viewVec, worldPos.y), 0.0, 1.0), 1.0);
}
