/*
 * Tests the debug-visualisation batcher through an in-memory backend that counts begin and end
 * calls and records each draw together with a copy of the vertices in its shared buffer. The
 * backend's captureless lambdas reach the fixture's recorder only through a global pointer, so
 * SetUp points it at the recorder before installing the backend, and TearDown removes the backend
 * before clearing the pointer. The tests check how batches split at capacity and flush when the
 * primitive kind changes, and the geometry of the cube, box and axes helpers. They also check that
 * drawing outside a begin/end pair, or nesting a begin, ends the process with exit code 100.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "debugVis/debugVis.h"

namespace {

// One flushed draw, with its vertices copied out at flush time because the batcher reuses the
// buffer for the next batch.
struct Draw {
  DebugPrimKind kind;
  int count;
  std::vector<DebugVertex> vertices;
};

struct DvRecorder {
  // Handed to the batcher as its vertex storage, so a batch can never hold more than
  // DEBUG_VIS_MAX_VERTICES vertices.
  DebugVertex buffer[DEBUG_VIS_MAX_VERTICES];
  std::vector<Draw> draws;
  int begins = 0, ends = 0;
};
// The backend's lambdas capture nothing, so this global is their only route to the fixture's
// recorder.
DvRecorder* dv = nullptr;

// The entries, in order, count a begin, hand out the buffer, record a draw and count an end.
const DebugVisBackend MEMORY_BACKEND = {
    [] { dv->begins++; },
    [] { return dv->buffer; },
    [](DebugPrimKind kind, int count) {
      // Three vertices per triangle and two per line, e.g. 1365 triangles read 4095 vertices and
      // 2048 lines read 4096.
      const int n = count * (kind == DEBUG_TRIANGLES ? 3 : 2);
      dv->draws.push_back(Draw{kind, count, std::vector<DebugVertex>(dv->buffer, dv->buffer + n)});
    },
    [] { dv->ends++; },
};

class DebugVisTest : public ::testing::Test {
 protected:
  DvRecorder r;
  // dv must be set before the backend is installed, since every callback dereferences it.
  void SetUp() override {
    dv = &r;
    setDebugVisBackend(&MEMORY_BACKEND);
  }
  // The backend goes first, so no callback can run against a cleared dv.
  void TearDown() override {
    setDebugVisBackend(nullptr);
    dv = nullptr;
  }
  // Non-empty draws, as (kind, count).
  std::vector<std::pair<int, int>> calls() const {
    // A draw with count 0 is dropped, so the expectations list only batches that hold primitives.
    std::vector<std::pair<int, int>> out;
    for (const Draw& d : r.draws)
      if (d.count > 0) out.push_back({d.kind, d.count});
    return out;
  }
};

// The origin and two unit points; their values matter only where a test checks vertex contents.
constexpr DebugVec O = {0, 0, 0}, X = {1, 0, 0}, Y = {0, 1, 0};

// Each case sits at a batch's capacity or one primitive past it, e.g. 3000 triangles split as 1365
// + 1365 + 270.
TEST_F(DebugVisTest, BatchesHoldAtMost1365TrianglesOr2048Lines) {
  struct Case {
    DebugPrimKind kind;
    int primitives;
    std::vector<std::pair<int, int>> expected;
  } cases[] = {
      {DEBUG_TRIANGLES, 1365, {{DEBUG_TRIANGLES, 1365}}},
      {DEBUG_TRIANGLES, 1366, {{DEBUG_TRIANGLES, 1365}, {DEBUG_TRIANGLES, 1}}},
      {DEBUG_TRIANGLES, 3000, {{DEBUG_TRIANGLES, 1365}, {DEBUG_TRIANGLES, 1365}, {DEBUG_TRIANGLES, 270}}},
      {DEBUG_LINES, 2048, {{DEBUG_LINES, 2048}}},
      {DEBUG_LINES, 2049, {{DEBUG_LINES, 2048}, {DEBUG_LINES, 1}}},
  };
  for (const Case& c : cases) {
    // Only the draws are reset per case; the begin and end counters keep accumulating but are not
    // checked here.
    r.draws.clear();
    debugVisBegin();
    for (int i = 0; i < c.primitives; i++) {
      if (c.kind == DEBUG_TRIANGLES)
        debugVisTriangle(O, X, Y, 1, 2, 3);
      else
        debugVisLine(O, X, 1, 2);
    }
    debugVisEnd();
    EXPECT_EQ(calls(), c.expected) << c.primitives;
  }
}

// Six primitives in four runs of one kind (two triangles, a line, a triangle, two lines) give four
// draws within a single begin/end pair.
TEST_F(DebugVisTest, EverySwitchOfKindFlushes) {
  debugVisBegin();
  debugVisTriangle(O, X, Y, 1, 1, 1);
  debugVisTriangle(O, Y, X, 1, 1, 1);
  debugVisLine(O, X, 2, 2);
  debugVisTriangle(O, X, Y, 3, 3, 3);
  debugVisLine(O, Y, 4, 4);
  debugVisLine(X, Y, 4, 4);
  debugVisEnd();
  const std::vector<std::pair<int, int>> expected = {
      {DEBUG_TRIANGLES, 2}, {DEBUG_LINES, 1}, {DEBUG_TRIANGLES, 1}, {DEBUG_LINES, 2}};
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(r.begins, 1);
  EXPECT_EQ(r.ends, 1);
  // The vertices of the second draw are the line's, with their colours.
  const Draw& line = r.draws[1];
  ASSERT_EQ(line.vertices.size(), 2u);
  // x is 1 because the line ends at X.
  EXPECT_EQ(line.vertices[1].x, 1.0f);
  EXPECT_EQ(line.vertices[1].color, 2u);
}

TEST_F(DebugVisTest, SolidCubeCoversItsSixFaces) {
  debugVisBegin();
  // The expectations below treat 0.5 as the half-extent, so the face planes lie at the centre ±0.5
  // and each face is 1 x 1.
  debugVisSolidCube(DebugVec{10, 20, 30}, 0.5f, 0xFFFF8000);
  debugVisEnd();
  ASSERT_EQ(calls(), (std::vector<std::pair<int, int>>{{DEBUG_TRIANGLES, 12}}));
  const std::vector<DebugVertex>& v = r.draws.back().vertices;
  // Each face of the cube gets two triangles: count triangles lying in each
  // of the six face planes, and check every triangle has real area.
  int perFace[6] = {};
  for (int t = 0; t < 12; t++) {
    const DebugVertex* p = &v[t * 3];
    for (int k = 0; k < 3; k++) EXPECT_EQ(p[k].color, 0xFFFF8000u);
    const float coords[3][3] = {{p[0].x, p[0].y, p[0].z}, {p[1].x, p[1].y, p[1].z}, {p[2].x, p[2].y, p[2].z}};
    const float centre[3] = {10, 20, 30};
    int planes = 0;
    for (int axis = 0; axis < 3; axis++)
      for (int side = 0; side < 2; side++) {
        const float plane = centre[axis] + (side ? 0.5f : -0.5f);
        // Exact comparison works because values such as 10 ± 0.5 are exactly representable floats.
        if (coords[0][axis] == plane && coords[1][axis] == plane && coords[2][axis] == plane) {
          perFace[axis * 2 + side]++;
          planes++;
        }
      }
    // A triangle lying in two face planes at once would be flat along the cube's edge.
    EXPECT_EQ(planes, 1) << "triangle " << t;
    const float ax = coords[1][0] - coords[0][0], ay = coords[1][1] - coords[0][1], az = coords[1][2] - coords[0][2];
    const float bx = coords[2][0] - coords[0][0], by = coords[2][1] - coords[0][1], bz = coords[2][2] - coords[0][2];
    // The cross product of two edges has squared length (2 × area)², so half of a 1 x 1 face gives
    // (2 × 0.5)² = 1.
    const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    EXPECT_FLOAT_EQ(cx * cx + cy * cy + cz * cz, 1.0f) << "half of a 1 x 1 face";
  }
  for (int f = 0; f < 6; f++) EXPECT_EQ(perFace[f], 2) << "face " << f;
}

TEST_F(DebugVisTest, WireBoxAndAxes) {
  debugVisBegin();
  // Corners in any order span the same box.
  debugVisWireBox(DebugVec{1, 5, -1}, DebugVec{-1, 2, 3}, 7);
  debugVisAxes(DebugVec{1, 2, 3}, 2.0f, 9);
  debugVisEnd();
  // Twelve box edges and three axis lines share one batch because both are lines.
  ASSERT_EQ(calls(), (std::vector<std::pair<int, int>>{{DEBUG_LINES, 15}}));
  const std::vector<DebugVertex>& v = r.draws.back().vertices;
  std::set<std::vector<float>> edges;
  for (int e = 0; e < 12; e++) {
    const DebugVertex &a = v[e * 2], &b = v[e * 2 + 1];
    for (const DebugVertex* p : {&a, &b}) {
      EXPECT_TRUE(p->x == -1 || p->x == 1);
      EXPECT_TRUE(p->y == 2 || p->y == 5);
      EXPECT_TRUE(p->z == -1 || p->z == 3);
    }
    // An edge differs from its other end on exactly one axis.
    EXPECT_EQ((a.x != b.x) + (a.y != b.y) + (a.z != b.z), 1);
    // Storing each edge as its min and max corners ignores its direction, so 12 distinct entries
    // rule out any repeated edge.
    edges.insert({std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), std::max(a.x, b.x),
                  std::max(a.y, b.y), std::max(a.z, b.z)});
  }
  EXPECT_EQ(edges.size(), 12u);
  // Each axis ends 2 units from (1, 2, 3) along x, y or z; these lines follow the box's 24
  // vertices.
  const float ends[3][3] = {{3, 2, 3}, {1, 4, 3}, {1, 2, 5}};
  for (int i = 0; i < 3; i++) {
    const DebugVertex &a = v[24 + i * 2], &b = v[24 + i * 2 + 1];
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.y, 2);
    EXPECT_EQ(a.z, 3);
    EXPECT_EQ(b.x, ends[i][0]);
    EXPECT_EQ(b.y, ends[i][1]);
    EXPECT_EQ(b.z, ends[i][2]);
    EXPECT_EQ(b.color, 9u);
  }
}

using DebugVisDeathTest = DebugVisTest;

TEST_F(DebugVisDeathTest, DrawingOutsideABatchOrNestingAsserts) {
  // The threadsafe style runs each death check in a fresh copy of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The first three calls come with no open batch; the last pair opens a batch twice.
  EXPECT_EXIT(debugVisTriangle(O, X, Y, 0, 0, 0), ::testing::ExitedWithCode(100), "failed ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(debugVisLine(O, X, 0, 0), ::testing::ExitedWithCode(100), "failed ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(debugVisEnd(), ::testing::ExitedWithCode(100), "failed ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(
      {
        debugVisBegin();
        debugVisBegin();
      },
      ::testing::ExitedWithCode(100), "failed ASSERT\\(!vbPtr\\)");
}

}  // namespace
