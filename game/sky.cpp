#include "sky.h"

#include <cmath>
#include <cstring>

#include "misc/log.h"
#include "misc/utils.h"
#include "render/d3d_render.h"
#include "script/sqVMReload.h"

const float SKY_DEFAULT_COLORS[SKY_COLOR_COUNT][4] = {
    {1.0f, 1.0f, 1.0f, 0.0f},       {0.0f, 0.0f, 0.0f, 0.0f}, {0.45f, 0.15f, 0.06f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},       {1.0f, 0.0f, 0.0f, 0.0f}, {0.346021f, 0.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f},       {3.0f, 6.0f, 15.0f, 0.0f}, {2.0f, 0.0f, 0.0f, 0.0f},
    {2.0f, 0.0f, 0.0f, 0.0f},
};

namespace {

constexpr float SUN_CONSTANT_ANGLE = 0.34906584f;  // 20 degrees
constexpr float START_SUN[3] = {0.0f, 1.0f, 3.0f};
// The sun disc's rim in the sky shader (pixel c11): the cosines of the
// angles at which the disc starts and is full, worked out once per frame.
constexpr int SKY_DISC_REGISTER = 11;
constexpr int SKY_PARAMETER_ROW = 1 + 8;  // colour 8: haze density, sun radius, glow sharpness
constexpr float SUN_RADIUS_MIN_DEGREES = 0.05f, SUN_RADIUS_MAX_DEGREES = 10.0f;
constexpr float SUN_CORE_SHARE = 0.7f;  // the full disc's share of the radius
constexpr float RADIANS_PER_DEGREE = 0.017453292f;
constexpr int SKY_VERTEX_COUNT = 4;
constexpr int SKY_VERTEX_STRIDE = 3 * sizeof(float);
constexpr int SKY_INDEX_COUNT = 6;
constexpr uint16_t SKY_INDICES[SKY_INDEX_COUNT] = {0, 2, 1, 1, 2, 3};
constexpr VertexElement SKY_DECL[] = {
    {0, 0, VET_FLOAT3, VEU_POSITION, 0},
    {0, VERTEX_ELEMENT_END, 0, 0, 0},
};
constexpr int SKY_ERROR_BOX_SIZE = sqbind::SQ_ERROR_TEXT_SIZE + 64;
// Loop turns and calls one run of the sky script may take (a fraction of a
// second); beyond it the run fails with "instruction limit exceeded", so an
// endless loop in an edited script cannot hang the game.
constexpr SQInteger SKY_SCRIPT_BUDGET = 5000000;
// Memory the sky's scripts may hold in strings, tables and arrays: far above
// what a palette needs, so that a script allocating without bound fails with
// "out of memory" long before the game runs short.
constexpr SQInteger SKY_SCRIPT_MEMORY = SQInteger(64) << 20;

SkyState g_sky;
// Register layout c0..c10, rebuilt whenever the sun or the colours change.
float g_lighting[SKY_LIGHTING_VECTORS][4];

// The machine lives for the whole run; the sky owns it between init and
// shutdown. It is never destroyed: a static destructor would close a machine
// still open at exit() (a library may call it) in no defined order with the
// interpreter's own static state.
SqReloadableVM& g_skyVM = *new SqReloadableVM;
sqbind::SqFunc g_skyEntry;

VertexDeclHandle g_decl = nullptr;
BufferHandle g_vb = nullptr;
BufferHandle g_ib = nullptr;
ShaderHandle g_shader = nullptr;

// Gives a held script value back when it goes out of scope, also when a
// SquirrelError leaves the scope.
struct HeldObject {
  HSQUIRRELVM vm;
  HSQOBJECT obj;
  ~HeldObject() { sqbind::releaseObject(vm, &obj); }
};

void rebuildLighting() {
  g_lighting[0][0] = g_sky.sunDir[0];
  g_lighting[0][1] = g_sky.sunDir[1];
  g_lighting[0][2] = g_sky.sunDir[2];
  g_lighting[0][3] = g_sky.sunConstant;
  memcpy(g_lighting[1], g_sky.colors, sizeof g_sky.colors);
}

void useDefaultColors() {
  memcpy(g_sky.colors, SKY_DEFAULT_COLORS, sizeof g_sky.colors);
  rebuildLighting();
}

void showScriptError(const sqbind::SquirrelError& e) {
  char text[SKY_ERROR_BOX_SIZE];
  formatText(text, sizeof text, "Error in sky script:\n%s", e.message());
  errorBox(text);
}

// A fresh budget for the script run that follows.
void armBudget() {
  sq_setinstructionlimit(g_skyVM.vm(), SKY_SCRIPT_BUDGET);
  sq_setmemorylimit(g_skyVM.vm(), SKY_SCRIPT_MEMORY);
}

void bindEntry() { g_skyEntry.bind(g_skyVM.vm(), sqbind::rootTable(g_skyVM.vm()), SKY_SCRIPT_FUNCTION); }

void setStartSun() {
  const float len = std::sqrt(START_SUN[0] * START_SUN[0] + START_SUN[1] * START_SUN[1] + START_SUN[2] * START_SUN[2]);
  g_sky.sunDir[0] = START_SUN[0] / len;
  g_sky.sunDir[1] = START_SUN[1] / len;
  g_sky.sunDir[2] = START_SUN[2] / len;
  g_sky.sunDir[3] = 0.0f;
  g_sky.sunConstant = std::cos(SUN_CONSTANT_ANGLE);
  rebuildLighting();
}

void createDrawResources() {
  g_decl = create_vertex_declaration(SKY_DECL);
  g_vb = create_vertex_buffer(SKY_VERTEX_COUNT * SKY_VERTEX_STRIDE, BUFFER_DYNAMIC);
  g_ib = create_index_buffer(SKY_INDEX_COUNT, BUFFER_STATIC);
  g_shader = load_shader("sky.sh", nullptr);
  uint16_t* indices = (uint16_t*)lock_buffer(g_ib, 0, 0);
  ASSERT(indices);
  memcpy(indices, SKY_INDICES, sizeof SKY_INDICES);
  unlock_buffer(g_ib);
}

void releaseDrawResources() {
  if (g_vb) release_buffer(g_vb);
  if (g_ib) release_buffer(g_ib);
  if (g_shader) release_shader(g_shader);
  g_vb = g_ib = nullptr;
  g_shader = nullptr;
  g_decl = nullptr;
}

}  // namespace

const SkyState& skyState() { return g_sky; }

SqReloadableVM& skyScriptMachine() { return g_skyVM; }

void initSkyScript() {
  setStartSun();
  if (!g_skyVM.init(SKY_SCRIPT_STACK_SIZE)) fatal("error creating sky script VM");
  try {
    armBudget();
    if (!g_skyVM.include(SKY_SCRIPT_NAME)) fatal("error in sky script");
    bindEntry();
  } catch (const sqbind::SquirrelError& e) {
    showScriptError(e);
  }
  computeSkyColors();
}

void initSky() {
  setStartSun();
  // Without a device (a run that draws nothing) only the script part exists.
  if (d3d_device_open()) createDrawResources();
  initSkyScript();
}

void shutdownSkyScript() {
  g_skyEntry.reset();
  g_skyVM.close();
}

void shutdownSky() {
  shutdownSkyScript();
  releaseDrawResources();
}

float sunZenithDegrees() {
  // A direction normalised in floats may reach just past 1.
  const float y = std::fmax(-1.0f, std::fmin(1.0f, g_sky.sunDir[1]));
  return std::acos(y) * RAD_TO_DEG;
}

void computeSkyColors() {
  const float angle = sunZenithDegrees();
  if (g_skyEntry.isEmpty()) {
    useDefaultColors();
    return;
  }
  HSQUIRRELVM vm = g_skyVM.vm();
  try {
    armBudget();
    HeldObject result{vm, g_skyEntry.call(angle)};
    for (int i = 0; i < SKY_COLOR_COUNT; i++) {
      HeldObject color{vm, sqbind::element(vm, result.obj, i)};
      g_sky.colors[i][0] = sqbind::number(vm, color.obj, 0);
      g_sky.colors[i][1] = sqbind::number(vm, color.obj, 1);
      g_sky.colors[i][2] = sqbind::number(vm, color.obj, 2);
      g_sky.colors[i][3] = 0.0f;
    }
  } catch (const sqbind::SquirrelError& e) {
    showScriptError(e);
    useDefaultColors();  // also over the colours already taken
    return;
  }
  rebuildLighting();
}

void checkSkyReload() {
  if (!g_skyVM.vm() || !g_skyVM.filesChanged()) return;
  try {
    armBudget();
    g_skyVM.reload(false);
    bindEntry();
  } catch (const sqbind::SquirrelError& e) {
    showScriptError(e);
  }
  computeSkyColors();
}

void updateSky(float) {}

void setSunDirection(Vec4 dir) {
  const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (!(len > 0.0f) || !std::isfinite(len)) return;
  g_sky.sunDir[0] = dir.x / len;
  g_sky.sunDir[1] = dir.y / len;
  g_sky.sunDir[2] = dir.z / len;
  g_sky.sunDir[3] = 0.0f;
  rebuildLighting();
  computeSkyColors();
}

const float* skyLightingVectors() { return &g_lighting[0][0]; }

void setSkyLightingConstants() { set_ps_constants(0, skyLightingVectors(), SKY_LIGHTING_VECTORS); }

void skyQuadCorners(const Matrix4& cam, int width, int height, float corners[4][3]) {
  const float aspect = height > 0 ? (float)width / (float)height : 1.0f;
  for (int i = 0; i < SKY_VERTEX_COUNT; i++) {
    const float sx = (i & 1 ? SKY_QUAD_HALF_HEIGHT : -SKY_QUAD_HALF_HEIGHT) * aspect;
    const float sy = i >= 2 ? SKY_QUAD_HALF_HEIGHT : -SKY_QUAD_HALF_HEIGHT;
    const Vec4 p = sx * cam.row[0] + sy * cam.row[1] + SKY_QUAD_DISTANCE * cam.row[2] + cam.row[3];
    corners[i][0] = p.x;
    corners[i][1] = p.y;
    corners[i][2] = p.z;
  }
}

void drawSky(const Matrix4& cameraWorld) {
  if (!g_vb) return;
  float* vertices = (float*)lock_buffer(g_vb, 0, 0);
  ASSERT(vertices);
  skyQuadCorners(cameraWorld, screen_width(), screen_height(), (float(*)[3])vertices);
  unlock_buffer(g_vb);
  // The quad lies at the far end of the depth range (see sky.sh): it fills
  // what nothing nearer has drawn, and leaves the depth as it is.
  set_depth_test(true);
  set_depth_write(false);
  set_vertex_declaration(g_decl);
  set_indices(g_ib);
  set_stream(0, g_vb, 0, SKY_VERTEX_STRIDE);
  set_shader(g_shader);
  setSkyLightingConstants();
  const float radius =
      std::fmin(std::fmax(g_lighting[SKY_PARAMETER_ROW][1], SUN_RADIUS_MIN_DEGREES), SUN_RADIUS_MAX_DEGREES);
  const float disc[4] = {std::cos(radius * RADIANS_PER_DEGREE), std::cos(radius * SUN_CORE_SHARE * RADIANS_PER_DEGREE),
                         0, 0};
  set_ps_constants(SKY_DISC_REGISTER, disc, 1);
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, SKY_VERTEX_COUNT, 0, 2);
  set_depth_test(true);
  set_depth_write(true);
}
