// The water: the wet quads of the window, blended over the land.
// vertex c0..c3: view-projection rows; c4: camera position; c16: cell to
// texture coordinates.
// pixel c0..c10: the sky lighting constants (as for the land); c12.x: the
// weight of the second flow coordinate pair (the first takes the rest).
// s1: normals and surface height, s4: the foam texture.
// Stream 1 gives each vertex its cell's water depth and land height, so
// that thin sheets, shores and deep pools are told apart per pixel.
// The foam texture is read through both flow coordinate pairs, which the
// flow carries along and which are renewed in turn while their weight is 0;
// the cross-fade keeps the pattern's contrast so that nothing pops.
//@vertex
layout(location = POSITION0) in vec2 inCell;
layout(location = POSITION1) in float inSurface;
layout(location = TEXCOORD0) in vec4 inFlow;
layout(location = TEXCOORD1) in float inFoam;
layout(location = TEXCOORD2) in vec2 inShading;  // (water depth, land height)
out vec3 worldPos;
out vec3 viewVec;
out vec2 uvNormal;
out vec4 flowUV;
out float foamAmount;
out float waterDepth;
out float landHeight;
void main() {
  worldPos = vec3(inCell.x, inSurface, inCell.y);
  viewVec = worldPos - vc[4].xyz;
  uvNormal = inCell * vc[16].xy + vc[16].zw * 0.25;
  flowUV = inFlow;
  foamAmount = inFoam;
  waterDepth = inShading.x;
  landHeight = inShading.y;
  gl_Position = worldPos.x * vc[0] + worldPos.y * vc[1] + worldPos.z * vc[2] + vc[3];
}

//@pixel
layout(binding = 1) uniform sampler2D s1;
layout(binding = 4) uniform sampler2D s4;
in vec3 worldPos;
in vec3 viewVec;
in vec2 uvNormal;
in vec4 flowUV;
in float foamAmount;
in float waterDepth;
in float landHeight;

//@include sky_color.shi
//@include surface_light.shi

// Cross-fade of two samples of one pattern with its mean, keeping the
// contrast constant over the fade.
float crossFade(float a, float b, float w, float mean) {
  float v = mix(a, b, w);
  return mean + (v - mean) * inversesqrt(max((1.0 - w) * (1.0 - w) + w * w, 0.5));
}

const float FOAM_SCALE = 1.0 / 4.5;    // foam texture repeats every 4.5 cells
const float RIPPLE_SCALE = 1.0 / 2.5;  // ripples repeat every 2.5 cells
const float FOAM_MEAN = 0.12;

void main() {
  vec3 sun = pc[0].xyz;
  float w = clamp(pc[12].x, 0.0, 1.0);
  float dist = length(viewVec);
  vec3 v = viewVec / max(dist, 1e-4);

  // Base normal of the water surface (flowing water slopes), then ripples
  // from the foam pattern's gradient, travelling with the flow.
  vec4 nt = texture(s1, uvNormal);
  vec2 nxz = nt.xy * 2.0 - 1.0;
  // The ripples read a blurred level of the pattern, so that they are soft
  // swells rather than the pattern's cell edges.
  vec2 e = vec2(0.04, 0.0);
  const float RIPPLE_BLUR = 2.5;
  vec2 r1 = flowUV.xy * RIPPLE_SCALE, r2 = flowUV.zw * RIPPLE_SCALE;
  float a0 = texture(s4, r1, RIPPLE_BLUR).a, ax = texture(s4, r1 + e.xy, RIPPLE_BLUR).a;
  float az = texture(s4, r1 + e.yx, RIPPLE_BLUR).a;
  float b0 = texture(s4, r2, RIPPLE_BLUR).a, bx = texture(s4, r2 + e.xy, RIPPLE_BLUR).a;
  float bz = texture(s4, r2 + e.yx, RIPPLE_BLUR).a;
  // Mixed like the foam: scaled back up mid-fade so the ripples keep their
  // strength while one pair hands over to the other.
  vec2 slope = mix(vec2(ax - a0, az - a0), vec2(bx - b0, bz - b0), w) *
               inversesqrt(max((1.0 - w) * (1.0 - w) + w * w, 0.5));
  float calm = smoothstep(20.0, 100.0, dist);
  // Water standing in pools is flat; water running down a slope is a thin
  // sheet: clearer, and livelier.
  float pooled = smoothstep(0.9, 0.985, 1.0 - dot(nxz, nxz) * 0.5);
  nxz -= slope * mix(1.2, 0.3, calm) * mix(1.5, 1.0, pooled);
  vec3 n = normalize(vec3(nxz.x, 1.0, nxz.y));

  // How much water lies at this pixel: the depth between the vertices, no
  // more than the surface stands over the land mesh (the surface lies 0.1
  // under the water's true level so that its edge tucks under the shore).
  float over = worldPos.y + 0.1 - landHeight;
  float depthHere = clamp(min(waterDepth, over), 0.0, 1000.0);
  // A water triangle that is steep over steep land is water running down
  // the slope, or one cell's triangle spanning from a wet cell down to a dry
  // one: a thin sheet, nearly clear and without foam, never a wall of water.
  vec3 gn = normalize(cross(dFdx(worldPos), dFdy(worldPos)));
  vec3 landPos = vec3(worldPos.x, landHeight, worldPos.z);
  vec3 ln = normalize(cross(dFdx(landPos), dFdy(landPos)));
  float sheet = smoothstep(0.85, 0.55, abs(gn.y)) * smoothstep(0.9, 0.6, abs(ln.y));

  // Reflection of the sky, by Fresnel.
  float cosI = clamp(dot(-v, n), 0.0, 1.0);
  // Stronger than glass-like water so that streams read as water from the
  // flying heights of the game.
  float fresnel = 0.06 + 0.8 * pow(1.0 - cosI, 3.0);
  vec3 r = reflect(v, n);
  r.y = max(r.y, 0.02);
  vec3 reflected = skyColor(normalize(r)) * vec3(0.85, 0.92, 0.95);
  vec3 waterLight = pc[1].rgb * max(sun.y, 0.0) + pc[2].rgb;
  vec3 body = vec3(0.03, 0.11, 0.12) * waterLight;
  // Shallow water is clear and deep water takes its own colour (the land
  // under it is already tinted by depth); the sky's reflection lies over it
  // in full.
  float opacity = mix(0.15, 0.8, 1.0 - exp(-depthHere * 1.0));
  float cover0 = mix(opacity, 1.0, fresnel);
  vec3 col = (body * opacity * (1.0 - fresnel) + reflected * fresnel) / max(cover0, 1e-3);
  float glint = pow(max(dot(normalize(r), sun), 0.0), 300.0) * smoothstep(-0.02, 0.05, sun.y);
  col += pc[7].rgb * glint * 0.25;

  // Foam where the water runs fast or piles against the land, from the
  // pattern blurred, as foam has no hard lines; none on thin water.
  float f1 = texture(s4, flowUV.xy * FOAM_SCALE, 2.0).a;
  float f2 = texture(s4, flowUV.zw * FOAM_SCALE, 2.0).a;
  float pattern = clamp(crossFade(f1, f2, w, FOAM_MEAN), 0.0, 1.0);
  // A second, coarser look at the same pattern breaks up its regular cells.
  float g1 = texture(s4, flowUV.xy * (FOAM_SCALE * 0.23) + vec2(0.43, 0.17)).a;
  float g2 = texture(s4, flowUV.zw * (FOAM_SCALE * 0.23) + vec2(0.43, 0.17)).a;
  float breakup = smoothstep(0.0, 0.3, crossFade(g1, g2, w, FOAM_MEAN));
  float amount = clamp(foamAmount, 0.0, 1.0);
  float cover = smoothstep(0.3, 0.95, pattern * (0.35 + 0.65 * breakup) * (0.3 + 1.2 * amount)) *
                smoothstep(0.05, 0.5, amount) * smoothstep(0.1, 0.6, depthHere) * (1.0 - sheet) * 0.5;
  vec3 foamLight = pc[1].rgb * max(dot(n, sun), 0.0) + pc[2].rgb + pc[3].rgb;
  col = mix(col, vec3(0.88, 0.92, 0.94) * foamLight, cover);

  // The edge fades out where the depth runs out, so the shore has no hard
  // line.
  float alpha = clamp(mix(cover0, 0.1, sheet) + cover + glint * (1.0 - sheet), 0.0, 1.0);
  alpha *= smoothstep(0.0, 0.15, depthHere);
  // Wet quads reach into dry neighbours with their surface just under the
  // land; where the coarse water triangles still poke out above the smooth
  // surface of the map (land plus water), that is no water: fade it out.
  alpha *= 1.0 - smoothstep(-0.07, -0.01, worldPos.y - mapSurface(uvNormal));
  oC0 = vec4(clamp(applyDistance(col, viewVec, worldPos.y), 0.0, 1.0), alpha);
}
