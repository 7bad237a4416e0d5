// floor_to_int must be the true floor for every value the world produces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hmMath.h"

namespace {

// Used as the direction argument of std::nextafter, this gives the largest float just below a
// value; -BELOW gives the next float above.
const float BELOW = -std::numeric_limits<float>::infinity();

// The halves and -0.3 show that truncation is not enough: -0.5 must give -1, not 0. 16777215 is
// 2^24 - 1, the largest odd integer a float holds exactly. Every case is checked through both the
// float and the double overloads.
TEST(FloorToInt, OddEvenNegativeAndJustBelowIntegers) {
  struct Case {
    float v;
    int expected;
  } cases[] = {
      {0.0f, 0},      {-0.0f, 0},      {1.0f, 1},        {2.0f, 2},         {3.0f, 3},     {5.0f, 5},
      {255.0f, 255},  {256.0f, 256},   {-1.0f, -1},      {-3.0f, -3},       {-256.0f, -256},
      {0.5f, 0},      {2.5f, 2},       {3.5f, 3},        {-0.5f, -1},       {-2.5f, -3},   {-0.3f, -1},
      {std::nextafter(3.0f, BELOW), 2}, {std::nextafter(1.0f, BELOW), 0},   {std::nextafter(0.0f, BELOW), -1},
      {std::nextafter(-3.0f, BELOW), -4}, {std::nextafter(256.0f, BELOW), 255}, {16777215.0f, 16777215},
      {1e-30f, 0},    {-1e-30f, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(floor_to_int(c.v), c.expected) << "v=" << c.v;
    EXPECT_EQ(floor_to_int((double)c.v), c.expected) << "v=" << c.v << " (double)";
  }
}

// Results past the int range clamp to INT_MAX or INT_MIN, and NaN gives 0. 2147483520 is 2^31 -
// 128, so it must not clamp.
TEST(FloorToInt, SaturatesOutsideIntRange) {
  EXPECT_EQ(floor_to_int(3e9f), 2147483647);
  EXPECT_EQ(floor_to_int(-3e9f), -2147483647 - 1);
  EXPECT_EQ(floor_to_int(-2147483648.0), -2147483647 - 1);
  EXPECT_EQ(floor_to_int(INFINITY), 2147483647);
  EXPECT_EQ(floor_to_int(-INFINITY), -2147483647 - 1);
  EXPECT_EQ(floor_to_int(NAN), 0);
  EXPECT_EQ(floor_to_int(2147483520.0f), 2147483520);  // largest float below 2^31
}

// Each integer and both of its float neighbours are checked exhaustively. The second loop steps by
// 7/1024 from -600 to 600 and compares against std::floor.
TEST(FloorToInt, MatchesStdFloorOverIntegersAndTheirNeighbours) {
  for (int n = -4096; n <= 4096; n++) {
    float f = (float)n;
    ASSERT_EQ(floor_to_int(f), n);
    ASSERT_EQ(floor_to_int(std::nextafter(f, BELOW)), n - 1) << n;
    ASSERT_EQ(floor_to_int(std::nextafter(f, -BELOW)), n) << n;
  }
  // Fractions in steps of 1/1024 across the map range and beyond.
  for (int k = -600 * 1024; k <= 600 * 1024; k += 7) {
    float v = (float)k / 1024.0f;
    ASSERT_EQ(floor_to_int(v), (int)std::floor(v)) << v;
  }
}

}  // namespace

#include "hmExp.h"

namespace {

// Four-wide lanes must give the same bits as single calls. The lanes x, x/2, -x*x and x - 1 spread
// each batch over different magnitudes.
TEST(ExpDet, AccurateAndIdenticalOneOrFourAtATime) {
  EXPECT_EQ(exp_det(0.0f), 1.0f);
  EXPECT_EQ(exp_det(-0.0f), 1.0f);
  EXPECT_EQ(exp_det(-200.0f), 0.0f);
  EXPECT_EQ(exp_det(-1e30f), 0.0f);
  float worst = 0.0f;
  for (int k = -110000; k <= 8000; k += 3) {
    float x = (float)k * 0.001f + 0.0003f;
    float e = exp_det(x);
    double exact = std::exp((double)x);
    // Only results in the normal float range are measured; below it a float's spacing no longer
    // scales with the value.
    if (exact > 1e-37) {  // normal floats: within one unit in the last place
      float ulp = std::nextafter((float)exact, INFINITY) - (float)exact;
      worst = std::max(worst, (float)(std::fabs(e - exact) / ulp));
    }
    alignas(16) float in[4] = {x, x * 0.5f, -x * x, x - 1.0f}, out[4];
    _mm_store_ps(out, exp_det4(_mm_load_ps(in)));
    for (int l = 0; l < 4; l++) ASSERT_EQ(out[l], exp_det(in[l])) << in[l];
  }
  EXPECT_LE(worst, 1.0f);
}

}  // namespace

namespace {

// k * 0.000864197523 covers about -17.3 to 69.1, several periods either side of zero.
TEST(SinCosDet, MatchesTheLibraryClosely) {
  double worst = 0.0;
  for (int k = -20000; k <= 80000; k++) {
    double x = k * 0.000123456789 * 7.0;
    double s, c;
    sincos_det(x, s, c);
    worst = std::max(worst, std::max(std::fabs(s - std::sin(x)), std::fabs(c - std::cos(x))));
  }
  EXPECT_LT(worst, 1e-15);
  for (double x : {0.0, 1.5707963267948966, 3.141592653589793, 6.283185307179586}) {
    double s, c;
    sincos_det(x, s, c);
    EXPECT_NEAR(s, std::sin(x), 1e-16);
    EXPECT_NEAR(c, std::cos(x), 1e-16);
  }
}

}  // namespace
