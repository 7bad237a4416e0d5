#include "render/d3d_timing.h"

#include <chrono>
#include <ctime>
#include <cstring>

#include "render/d3d_internal.h"

namespace {

// Frames whose queries may still be in flight: the device allows two, and
// the extra slots let a slow driver finish without a wait.
constexpr int QUERY_FRAMES = 4;
constexpr int MAX_QUERIES_PER_FRAME = 48;

struct FrameQueries {
  GLuint query[MAX_QUERIES_PER_FRAME];
  int pass[MAX_QUERIES_PER_FRAME];
  int count;
  bool pending;  // issued, results not yet read
};

struct Timing {
  bool enabled;
  bool made;
  FrameQueries frames[QUERY_FRAMES];
  int current;
  int open;  // query index in the current frame, -1 when none
  const char* names[MAX_GPU_PASSES];
  int passCount;
  double sumNs[MAX_GPU_PASSES];
  int takenFrames;
  // Wall time between device waits.
  double wallNs[MAX_GPU_PASSES];
  double cpuNs[MAX_GPU_PASSES];
  int wallPass;  // the pass being timed, -1 when none
  std::chrono::steady_clock::time_point wallStart;
  std::clock_t cpuStart;
  int wallFrames;
};
Timing g_timing = {false, false, {}, 0, -1, {}, 0, {}, 0, {}, {}, -1, {}, 0, 0};

// Waits for the device and charges the time since the last wait to the
// pass that was open; then starts timing `next` (-1: none).
void wallSwitch(int next) {
  glFinish();
  const auto now = std::chrono::steady_clock::now();
  const std::clock_t cpu = std::clock();
  if (g_timing.wallPass >= 0) {
    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(now - g_timing.wallStart);
    g_timing.wallNs[g_timing.wallPass] += double(wall.count());
    g_timing.cpuNs[g_timing.wallPass] += double(cpu - g_timing.cpuStart) * 1.0e9 / CLOCKS_PER_SEC;
  }
  g_timing.wallPass = next;
  g_timing.wallStart = now;
  g_timing.cpuStart = cpu;
}

int passIndex(const char* name) {
  for (int i = 0; i < g_timing.passCount; i++)
    if (g_timing.names[i] == name || strcmp(g_timing.names[i], name) == 0) return i;
  if (g_timing.passCount == MAX_GPU_PASSES) return -1;
  g_timing.names[g_timing.passCount] = name;
  g_timing.sumNs[g_timing.passCount] = 0;
  g_timing.wallNs[g_timing.passCount] = 0;
  g_timing.cpuNs[g_timing.passCount] = 0;
  return g_timing.passCount++;
}

bool ready() {
  if (!g_timing.enabled || !g_dev.open || !gl_usable()) return false;
  if (!g_timing.made) {
    for (FrameQueries& f : g_timing.frames) {
      glCreateQueries(GL_TIME_ELAPSED, MAX_QUERIES_PER_FRAME, f.query);
      f.count = 0;
      f.pending = false;
    }
    g_timing.made = true;
    g_timing.current = 0;
    g_timing.open = -1;
  }
  return true;
}

// Adds a finished frame's results to the sums; waits only when the slot is
// needed again and the driver is more than QUERY_FRAMES behind.
void collect(FrameQueries& f) {
  if (!f.pending) return;
  for (int i = 0; i < f.count; i++) {
    GLuint64 ns = 0;
    glGetQueryObjectui64v(f.query[i], GL_QUERY_RESULT, &ns);
    if (f.pass[i] >= 0) g_timing.sumNs[f.pass[i]] += double(ns);
  }
  f.count = 0;
  f.pending = false;
  g_timing.takenFrames++;
}

}  // namespace

void gpu_timing_enable(bool on) { g_timing.enabled = on; }
bool gpu_timing_enabled() { return g_timing.enabled; }

void gpu_pass(const char* name) {
  if (!ready()) return;
  gpu_pass_end();
  const int pass = passIndex(name);
  wallSwitch(pass);
  FrameQueries& f = g_timing.frames[g_timing.current];
  if (f.count == MAX_QUERIES_PER_FRAME) return;
  f.pass[f.count] = pass;
  glBeginQuery(GL_TIME_ELAPSED, f.query[f.count]);
  g_timing.open = f.count++;
}

void gpu_pass_end() {
  if (!g_timing.enabled || !g_timing.made || !gl_usable()) return;
  if (g_timing.open >= 0) glEndQuery(GL_TIME_ELAPSED);
  g_timing.open = -1;
  if (g_timing.wallPass >= 0) wallSwitch(-1);
}

void gpu_timing_frame_end() {
  if (!ready()) return;
  gpu_pass_end();
  g_timing.wallFrames++;
  FrameQueries& f = g_timing.frames[g_timing.current];
  f.pending = true;
  g_timing.current = (g_timing.current + 1) % QUERY_FRAMES;
  // The oldest frame is the one about to be reused.
  collect(g_timing.frames[g_timing.current]);
}

int gpu_pass_take(GpuPassMean* out, int max, int* frames) {
  const int n = g_timing.passCount < max ? g_timing.passCount : max;
  const int taken = g_timing.takenFrames, wallFrames = g_timing.wallFrames;
  for (int i = 0; i < n; i++) {
    out[i].name = g_timing.names[i];
    out[i].ms = taken > 0 ? g_timing.sumNs[i] / 1.0e6 / taken : 0.0;
    out[i].wallMs = wallFrames > 0 ? g_timing.wallNs[i] / 1.0e6 / wallFrames : 0.0;
    out[i].cpuMs = wallFrames > 0 ? g_timing.cpuNs[i] / 1.0e6 / wallFrames : 0.0;
  }
  for (int i = 0; i < g_timing.passCount; i++) g_timing.sumNs[i] = g_timing.wallNs[i] = g_timing.cpuNs[i] = 0;
  g_timing.takenFrames = g_timing.wallFrames = 0;
  if (frames) *frames = wallFrames;
  return n;
}

void gpu_timing_release() {
  if (g_timing.made && gl_usable()) {
    if (g_timing.open >= 0) glEndQuery(GL_TIME_ELAPSED);
    for (FrameQueries& f : g_timing.frames) glDeleteQueries(MAX_QUERIES_PER_FRAME, f.query);
  }
  g_timing.made = false;
  g_timing.open = -1;
  g_timing.wallPass = -1;
  for (FrameQueries& f : g_timing.frames) {
    f.count = 0;
    f.pending = false;
  }
}
