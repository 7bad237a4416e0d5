// The world arrays: index wrap, colours, layer columns, height queries.
#include <gtest/gtest.h>

#include <cmath>

#include "hmMap.h"
#include "worldTestUtil.h"

namespace {

// Each case expects both coordinates to wrap into 0..255, with z selecting a row of 256. For
// example, (-257, 513) wraps to x 255 (-257 + 512) and z 1 (513 - 512), which gives index 1 * 256
// + 255 = 511.
TEST(MapIndex, WrapsInBothDirections) {
  struct Case {
    int x, z, ex, ez;
  } cases[] = {
      {-1, 0, 255, 0}, {256, 3, 0, 3}, {0, -1, 0, 255}, {3, 256, 3, 0}, {-257, 513, 255, 1}, {255, 255, 255, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(hm_index(c.x, c.z), c.ez * 256 + c.ex) << c.x << "," << c.z;
}

TEST(MapColor, UnpackPackRoundTripsEveryByte) {
  for (uint32_t b = 0; b < 256; b++) {
    // Across the 256 values of b, every channel takes every byte value. The channels are b, 255 -
    // b, and the low bytes of b * 7 and b * 13; multiplying by an odd number permutes 0..255.
    uint32_t c = (b << 24) | ((255 - b) << 16) | (((b * 7) & 255) << 8) | ((b * 13) & 255);
    ASSERT_EQ(pack_color(unpack_color(c)), c) << std::hex << c;
  }
  // From 0x80FF4000 the expectations read red from bits 16-23 (0xFF, so 1), green from bits 8-15
  // (0x40, so 64/255), blue from bits 0-7 (0) and alpha from the top byte (0x80, so 128/255).
  Float4 u = unpack_color(0x80FF4000u);
  EXPECT_FLOAT_EQ(u.x, 1.0f);
  EXPECT_FLOAT_EQ(u.y, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(u.z, 0.0f);
  EXPECT_FLOAT_EQ(u.w, 128.0f / 255.0f);
}

// In the first case w = 1 fills the alpha byte with 0xFF and x = 2 clamps red to 0xFF. y = -1
// clamps green to 0, and z = 0.5 scales to 127.5, which must give 0x80. A NaN channel must come
// out as 0.
TEST(MapColor, PackClampsRoundsAndSurvivesNaN) {
  struct Case {
    Float4 c;
    uint32_t expected;
  } cases[] = {
      {{2.0f, -1.0f, 0.5f, 1.0f}, 0xFFFF0080u},                 // 127.5 rounds to even 128
      {{1.1f / 255.0f, 1.6f / 255.0f, 0.0f, 0.0f}, 0x00010200u},  // nearest
      {{NAN, 0.0f, 0.0f, 1.0f}, 0xFF000000u},
      {{1e30f, -1e30f, 1.0f, 0.0f}, 0x00FF00FFu},
  };
  for (const Case& c : cases) EXPECT_EQ(pack_color(c.c), c.expected) << std::hex << c.expected;
}

// Starts from a zeroed column and fills thickness from layer 0 upward, so the list must hold at
// most LAYER_COUNT entries. The default state of 0xFFFF has every bit set, so tests can see
// exactly which bits an operation clears.
LayerColumn column(uint32_t types, std::initializer_list<uint16_t> thick, uint16_t snow = 0, uint16_t state = 0xFFFF) {
  LayerColumn c = {};
  c.types = types;
  int k = 0;
  for (uint16_t t : thick) c.thickness[k++] = t;
  c.snow = snow;
  c.state = state;
  return c;
}

// Requiring zero beyond the listed layers catches thickness left behind when layers shift up or
// down.
void expect_thickness(const LayerColumn& c, std::initializer_list<uint16_t> thick) {
  int k = 0;
  for (uint16_t t : thick) EXPECT_EQ(c.thickness[k++], t) << "layer " << k - 1;
  for (; k < LAYER_COUNT; k++) EXPECT_EQ(c.thickness[k], 0) << "layer " << k;
}

// The column has no thickness, so adding replaces the whole types word with the new type instead
// of shifting it.
TEST(LayerColumn, AddOnEmptyColumnReplacesTypesWithoutPush) {
  LayerColumn c = column(0x7654321u, {}, 40);
  add_material(c, 4, 250);
  EXPECT_EQ(c.types, 4u);
  expect_thickness(c, {250});
  EXPECT_EQ(c.snow, 0);              // snow goes first
  EXPECT_EQ(c.state, 0xFFFF & ~7);  // bits 0-2 cleared, the rest kept
}

// The top layer's type sits in the lowest nibble. Adding type 1 onto a top of type 1 grows
// thickness[0] and leaves types unchanged. The result clamps at 65535 even for amounts near 2^32.
TEST(LayerColumn, AddSameTypeGrowsTopAndSaturates) {
  LayerColumn c = column(0x21u, {100, 300});
  add_material(c, 1, 50);
  EXPECT_EQ(c.types, 0x21u);
  expect_thickness(c, {150, 300});
  add_material(c, 1, 70000);
  expect_thickness(c, {65535, 300});
  add_material(c, 1, 0xFFFFFFFFu);
  expect_thickness(c, {65535, 300});
}

// A different type shifts types left by one nibble, so 0x87654321 becomes 0x76543219. The deepest
// layer's type 8 and thickness 8 fall off, and 99999 clamps to 65535.
TEST(LayerColumn, AddOtherTypePushesAndFullColumnLosesDeepest) {
  LayerColumn c = column(0x87654321u, {1, 2, 3, 4, 5, 6, 7, 8});
  add_material(c, 9, 99999);
  EXPECT_EQ(c.types, 0x76543219u);
  expect_thickness(c, {65535, 1, 2, 3, 4, 5, 6, 7});
}

TEST(LayerColumn, AddZeroChangesNothing) {
  LayerColumn c = column(0x2u, {10}, 5, 0xFFFF);
  add_material(c, 3, 0);
  EXPECT_EQ(c.state, 0xFFFF);
  EXPECT_EQ(c.snow, 5);
  EXPECT_EQ(c.types, 2u);
}

// The column holds snow 40 over layers 100, 200 and 300. Removing 30 takes only snow and clears
// only bit 2. Removing 350 takes 40 of snow, then 100 and 200, then 10 from the 300 layer, leaving
// 290 with types shifted right to 0x3.
TEST(LayerColumn, RemoveTakesSnowFirstThenLayers) {
  struct Case {
    const char* what;
    uint32_t amount;
    uint16_t snow;
    uint32_t types;
    std::initializer_list<uint16_t> thick;
    uint16_t state;
  } cases[] = {
      {"snow only", 30, 10, 0x321u, {100, 200, 300}, 0xFFFF & ~4},
      {"snow and part of top", 90, 0, 0x321u, {50, 200, 300}, 0xFFFF & ~7},
      {"top exactly", 140, 0, 0x32u, {200, 300}, 0xFFFF & ~7},
      {"two layers and a bit", 350, 0, 0x3u, {290}, 0xFFFF & ~7},
      {"more than everything", 100000, 0, 0x0u, {}, 0xFFFF & ~7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    LayerColumn c = column(0x321u, {100, 200, 300}, 40);
    remove_material(c, k.amount);
    EXPECT_EQ(c.snow, k.snow);
    // Once every layer is gone, types is left unchecked.
    if (k.thick.size()) {
      EXPECT_EQ(c.types, k.types);
    }
    expect_thickness(c, k.thick);
    EXPECT_EQ(c.state, k.state);
  }
  // Removing from a column with nothing in it must leave it empty without failing. A zero amount
  // must leave state and snow as they were.
  LayerColumn empty = column(0, {}, 0, 0xFFFF);
  remove_material(empty, 500);  // dropped silently
  expect_thickness(empty, {});
  remove_material(empty, 0);
  LayerColumn untouched = column(0x1u, {5}, 5, 0xFFFF);
  remove_material(untouched, 0);
  EXPECT_EQ(untouched.state, 0xFFFF);
  EXPECT_EQ(untouched.snow, 5);
}

class MapWorld : public ::testing::Test {
 protected:
  // Every test starts from the contents clear_world sets, because the arrays are global and other
  // tests change them.
  void SetUp() override { clear_world(); }
};

TEST_F(MapWorld, ClearWorldSetsInitialContents) {
  hm_height[5] = 3.0f;
  hm_water[7].depth = 2.0f;
  hm_layers[9].thickness[0] = 4;
  hm_surface[11] = {1, 2, 0x33};
  clear_world();
  EXPECT_EQ(hm_height[5], 0.0f);
  EXPECT_EQ(hm_water[7].depth, 0.0f);
  EXPECT_EQ(hm_layers[9].thickness[0], 0);
  for (int i : {0, 11, HMAP_CELLS - 1}) {
    EXPECT_EQ(hm_surface[i].color, 0xFF808080u);
    EXPECT_EQ(hm_surface[i].overlay, 0u);
    EXPECT_EQ(hm_surface[i].classes, 1u);
  }
}

// The expectations subtract the second argument from the maximum, and the flag adds water depth.
// Land at 2 gives 2 - 0.5 = 1.5; with water 1 it gives 2 + 1 - 0.5 = 2.5. This holds for x values
// that wrap, both negative and past 255.
TEST_F(MapWorld, MaxHeightOnWaterCoveredPlain) {
  for (int i = 0; i < HMAP_CELLS; i++) hm_height[i] = 2.0f;
  add_water_everywhere(1.0f);
  for (float x : {0.0f, 10.3f, 255.9f, -7.25f}) {
    EXPECT_FLOAT_EQ(max_height_in_square(x, 0.5f, 40.7f, 0.5f, false), 1.5f);
    EXPECT_FLOAT_EQ(max_height_in_square(x, 0.5f, 40.7f, 0.5f, true), 2.5f);
  }
}

TEST_F(MapWorld, MaxHeightSeesPeaksInsideAndAcrossTheEdge) {
  // The fourth argument is the square's half-size, so centre 0 with 1.5 spans -1.5..1.5.
  hm_height[hm_index(255, 100)] = 7.0f;
  // Square [-1.5, 1.5] x [98.9, 101.9]: column 255 is an interior cell through the wrap.
  EXPECT_FLOAT_EQ(max_height_in_square(0.0f, 1.0f, 100.4f, 1.5f, false), 6.0f);
  // Square [-0.6, 1.4]: column 255 is the left edge, interpolated in x with weight 0.6.
  EXPECT_NEAR(max_height_in_square(0.4f, 1.0f, 100.4f, 1.0f, false), 7.0f * 0.6f - 1.0f, 1e-5);
  // An interior cell contributes its value directly.
  hm_height[hm_index(20, 20)] = 4.0f;
  EXPECT_FLOAT_EQ(max_height_in_square(20.5f, 0.0f, 20.5f, 1.5f, false), 4.0f);
  // A square far from both sees the plain.
  EXPECT_FLOAT_EQ(max_height_in_square(128.0f, 0.0f, 128.0f, 2.0f, false), 0.0f);
}

// With half-size 0.125 the square spans 10.125..10.375 in x and 30.125..30.375 in z.
TEST_F(MapWorld, MaxHeightInterpolatesCornersBilinearly) {
  hm_height[hm_index(11, 30)] = 8.0f;  // right neighbour of the corner cell (10, 30)
  // Small square around (10.25, 30.25): corners sample cells 10..11 with weight 0.25/0.5 in x.
  float got = max_height_in_square(10.25f, 0.0f, 30.25f, 0.125f, false);
  // Highest sample is the corner (10.375, 30.125): 8 * 0.375 * 0.875.
  EXPECT_FLOAT_EQ(got, 8.0f * 0.375f * 0.875f);
}

TEST_F(MapWorld, AddWaterEverywhereAndExchange) {
  add_water_everywhere(0.25f);
  // Depths accumulate (0.25 + 1 = 1.25) at the first and last cell, so each call adds and does not
  // overwrite.
  add_water_everywhere(1.0f);
  EXPECT_FLOAT_EQ(hm_water[0].depth, 1.25f);
  EXPECT_FLOAT_EQ(hm_water[HMAP_CELLS - 1].depth, 1.25f);
  hm_height[3] = 1.0f;
  hm_target_height[3] = 2.0f;
  exchange_height_and_target();
  EXPECT_EQ(hm_height[3], 2.0f);
  EXPECT_EQ(hm_target_height[3], 1.0f);
}

}  // namespace
