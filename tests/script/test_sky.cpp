// The scripted sky without a device: what the script receives, what the
// colour table holds after good and bad answers, reloads while running, the
// fatal start-up errors, the shipped sky.nut and the sky quad's corners.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "misc/log.h"
#include "script/sqVMReload.h"
#include "scriptTestUtil.h"
#include "sky.h"

namespace {

std::vector<std::string> g_boxes;
void countBox(const char* text) { g_boxes.push_back(text); }

// A script whose colour i is [i, angle, 0.5 * i] and that keeps the angle it got.
const char* ANGLE_SCRIPT =
    "calls <- 0\n"
    "function get_sky_colors(angle) {\n"
    "  ::seen <- angle\n"
    "  ::calls++\n"
    "  local c = []\n"
    "  for (local i = 0; i < 10; i++) c.append([i, angle, 0.5 * i])\n"
    "  return c\n"
    "}\n";

// Ten colours all set to [v, v, v].
std::string flatScript(const std::string& v) {
  return "function get_sky_colors(angle) {\n"
         "  local c = []\n"
         "  for (local i = 0; i < 10; i++) c.append([" + v + ", " + v + ", " + v + "])\n"
         "  return c\n"
         "}\n";
}

bool colorsAreDefaults() {
  return memcmp(skyState().colors, SKY_DEFAULT_COLORS, sizeof skyState().colors) == 0;
}

// Each test gets its own program folder: the sky's machine is one object for
// the whole run and keeps listing the files it has seen.
class Sky : public testing::Test {
 protected:
  TempFolder tmp;

  void SetUp() override {
    setScriptFolder(tmp.folder().c_str());
    g_boxes.clear();
    setErrorBoxHandler(countBox);
  }
  void TearDown() override {
    shutdownSkyScript();
    setErrorBoxHandler(nullptr);
    setScriptFolder(nullptr);
  }
};

// ANGLE_SCRIPT hands the angle it got back as colour 0's green.
double lastSeenAngle() { return skyState().colors[0][1]; }

TEST_F(Sky, StartSunGivesTheScript71Point56505Degrees) {
  tmp.write("sky.nut", ANGLE_SCRIPT);
  initSkyScript();
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_FLOAT_EQ(skyState().sunDir[0], 0.0f);
  EXPECT_FLOAT_EQ(skyState().sunDir[1], 0.316227764f);
  EXPECT_FLOAT_EQ(skyState().sunDir[2], 0.948683321f);
  EXPECT_EQ(skyState().sunDir[3], 0.0f);
  EXPECT_FLOAT_EQ(skyState().sunConstant, 0.9396926f);
  EXPECT_NEAR(lastSeenAngle(), 71.56505, 1e-4);
  EXPECT_NEAR(sunZenithDegrees(), 71.56505, 1e-4);

  // The colours land in the table and, behind the sun, in the registers.
  const float* regs = skyLightingVectors();
  EXPECT_FLOAT_EQ(regs[1], 0.316227764f);
  EXPECT_FLOAT_EQ(regs[3], 0.9396926f);
  for (int i = 0; i < SKY_COLOR_COUNT; i++) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(skyState().colors[i][0], (float)i);  // integers convert
    EXPECT_FLOAT_EQ(skyState().colors[i][2], 0.5f * i);
    EXPECT_EQ(skyState().colors[i][3], 0.0f);
    EXPECT_EQ(memcmp(&regs[4 * (i + 1)], skyState().colors[i], 4 * sizeof(float)), 0);
  }
}

TEST_F(Sky, SunDirectionsGiveZenithAngles) {
  tmp.write("sky.nut", ANGLE_SCRIPT);
  initSkyScript();
  struct Case {
    Vec4 dir;
    float degrees;
  };
  const Case cases[] = {
      {{0, 1, 0, 0}, 0.0f},   {{0, 5, 0, 0}, 0.0f},     {{1, 0, 0, 0}, 90.0f},
      {{0, 0, -2, 0}, 90.0f}, {{0, -1, 0, 0}, 180.0f}, {{1, 1, 0, 0}, 45.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    setSunDirection(c.dir);
    EXPECT_NEAR(lastSeenAngle(), c.degrees, 1e-3);
    EXPECT_NEAR(skyState().sunDir[0] * skyState().sunDir[0] + skyState().sunDir[1] * skyState().sunDir[1] +
                    skyState().sunDir[2] * skyState().sunDir[2],
                1.0, 1e-6);
    EXPECT_EQ(skyLightingVectors()[1], skyState().sunDir[1]);
  }
  // A zero direction cannot be normalised: the sun stays where it was.
  setSunDirection({0, 0, 0, 0});
  EXPECT_NEAR(sunZenithDegrees(), 45.0f, 1e-3);
  EXPECT_TRUE(g_boxes.empty());
}

// Whatever is wrong with the answer, the whole table goes back to the
// defaults (also the colours already taken) and one error box tells why.
TEST(SkyFailures, BadAnswersGiveTheDefaultsAndOneErrorBox) {
  struct Case {
    const char* name;
    std::string script;
  };
  const Case cases[] = {
      {"nine elements",
       "function get_sky_colors(a) { local c = []; for (local i = 0; i < 9; i++) c.append([1, 1, 1]); return c }"},
      {"two components",
       "function get_sky_colors(a) { local c = []; for (local i = 0; i < 10; i++) c.append([1, 1]); return c }"},
      {"a string component",
       "function get_sky_colors(a) { local c = []; for (local i = 0; i < 10; i++) c.append([1, 1, i == 9 ? \"x\" : 1]); "
       "return c }"},
      {"a runtime error", "function get_sky_colors(a) { return a + nothing }"},
      {"no container", "function get_sky_colors(a) { return null }"},
      {"a number", "function get_sky_colors(a) { return 5 }"},
      {"an endless loop", "function get_sky_colors(a) { while (true) {} }"},
      {"an endless loop that catches", "function get_sky_colors(a) { while (true) try { while (true) {} } catch (e) {} }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    setScriptFolder(tmp.folder().c_str());
    tmp.write("sky.nut", c.script);
    g_boxes.clear();
    setErrorBoxHandler(countBox);
    {
      StdoutCapture out;
      initSkyScript();
    }
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].rfind("Error in sky script:\n", 0), 0u) << g_boxes[0];
    EXPECT_GT(g_boxes[0].size(), strlen("Error in sky script:\n"));
    EXPECT_TRUE(colorsAreDefaults());
    shutdownSkyScript();
    setErrorBoxHandler(nullptr);
    setScriptFolder(nullptr);
  }
}

TEST_F(Sky, DefaultsAreTheFixedTable) {
  tmp.write("sky.nut", "// no get_sky_colors here\nx <- 1\n");
  StdoutCapture out;
  initSkyScript();
  EXPECT_EQ(out.take(), "");
  EXPECT_TRUE(g_boxes.empty());  // a missing function is not an error
  const float expected[SKY_COLOR_COUNT][3] = {
      {1.0f, 1.0f, 1.0f}, {0, 0, 0},       {0.45f, 0.15f, 0.06f}, {0, 0, 0},       {1.0f, 0, 0},
      {0.346021f, 0, 0},  {1.0f, 0, 0}, {3.0f, 6.0f, 15.0f},   {2.0f, 0, 0}, {2.0f, 0, 0},
  };
  for (int i = 0; i < SKY_COLOR_COUNT; i++)
    for (int k = 0; k < 3; k++) EXPECT_EQ(skyState().colors[i][k], expected[i][k]) << i << "," << k;
  for (int i = 0; i < SKY_COLOR_COUNT; i++) EXPECT_EQ(skyState().colors[i][3], 0.0f);
}

// Editing the script while the game runs: the next check re-runs it and
// takes the new colours; a broken edit keeps the last good function.
TEST_F(Sky, ReloadTakesEditsAndSurvivesBrokenOnes) {
  tmp.write("sky.nut", "include(\"pal.nut\")\nfunction get_sky_colors(a) { return palette() }\n");
  tmp.write("pal.nut",
            "function palette() { local c = []; for (local i = 0; i < 10; i++) c.append([0.25, 0.25, 0.25]); "
            "return c }\n");
  initSkyScript();
  EXPECT_FLOAT_EQ(skyState().colors[3][0], 0.25f);
  // The machine still lists the files of earlier tests, whose folders are
  // gone: each check takes one of them off before it reaches ours.
  for (int i = 0; i < 100 && skyScriptMachine().filesChanged(); i++) checkSkyReload();
  ASSERT_FALSE(skyScriptMachine().filesChanged());

  // Nothing changed: nothing happens.
  checkSkyReload();
  EXPECT_FLOAT_EQ(skyState().colors[3][0], 0.25f);

  // The main script returns other colours.
  tmp.write("sky.nut", flatScript("0.5"));
  tmp.shiftTime("sky.nut", 10);
  checkSkyReload();
  EXPECT_FLOAT_EQ(skyState().colors[3][0], 0.5f);

  // Back to the palette, then only the palette changes.
  tmp.write("sky.nut", "function get_sky_colors(a) { return palette() }\n");
  tmp.shiftTime("sky.nut", 20);
  checkSkyReload();
  EXPECT_FLOAT_EQ(skyState().colors[3][0], 0.25f);
  tmp.write("pal.nut",
            "function palette() { local c = []; for (local i = 0; i < 10; i++) c.append([0.75, 0.75, 0.75]); "
            "return c }\n");
  tmp.shiftTime("pal.nut", 10);
  checkSkyReload();
  EXPECT_FLOAT_EQ(skyState().colors[3][0], 0.75f);

  // A syntax error: printed, and the last good function stays in use.
  const std::string path = tmp.write("sky.nut", "function get_sky_colors(a) {\n  return [\n");
  tmp.shiftTime("sky.nut", 30);
  {
    StdoutCapture out;
    checkSkyReload();
    EXPECT_NE(out.take().find("bin/" + path + "("), std::string::npos);
  }
  EXPECT_FLOAT_EQ(skyState().colors[3][0], 0.75f);
  EXPECT_TRUE(g_boxes.empty());

  // A script error raised towards the program: an error box, the game goes on.
  tmp.write("sky.nut", "include(5)\n");
  tmp.shiftTime("sky.nut", 40);
  {
    StdoutCapture out;
    checkSkyReload();
  }
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], std::string("Error in sky script:\n") + sqbind::TYPE_ERROR_TEXT);
  EXPECT_FLOAT_EQ(skyState().colors[3][0], 0.75f);

  // An edit whose top level never ends: stopped, and the last function kept.
  tmp.write("sky.nut", "while (true) {}\nfunction get_sky_colors(a) { return null }\n");
  tmp.shiftTime("sky.nut", 45);
  {
    StdoutCapture out;
    checkSkyReload();
  }
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_FLOAT_EQ(skyState().colors[3][0], 0.75f);

  // A script that now fails when called: defaults until it is fixed.
  g_boxes.clear();
  tmp.write("sky.nut", "function get_sky_colors(a) { throw \"broken\" }\n");
  tmp.shiftTime("sky.nut", 50);
  {
    StdoutCapture out;
    checkSkyReload();
  }
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Error in sky script:\nSqFunc<> call failed: broken");
  EXPECT_TRUE(colorsAreDefaults());
  tmp.write("sky.nut", flatScript("1"));
  tmp.shiftTime("sky.nut", 60);
  checkSkyReload();
  EXPECT_FLOAT_EQ(skyState().colors[9][2], 1.0f);
  EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(Sky, AfterShutdownChecksDoNothing) {
  tmp.write("sky.nut", flatScript("0.5"));
  initSkyScript();
  shutdownSkyScript();
  tmp.shiftTime("sky.nut", 10);
  checkSkyReload();
  computeSkyColors();  // no script entry: the defaults
  EXPECT_TRUE(colorsAreDefaults());
  EXPECT_TRUE(g_boxes.empty());
}

using SkyDeathTest = Sky;

// A sky that cannot run at start ends the program through the fatal path.
TEST_F(SkyDeathTest, ScriptFailingAtStartIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(initSkyScript(), testing::ExitedWithCode(100), "error in sky script");  // no sky.nut
  tmp.write("sky.nut", "local a = 1\nlocal b = 2\nbreak;\n");
  EXPECT_EXIT(initSkyScript(), testing::ExitedWithCode(100), "error in sky script");
  tmp.write("sky.nut", "x <- 1\nthrow \"at start\"\n");
  EXPECT_EXIT(initSkyScript(), testing::ExitedWithCode(100), "error in sky script");
  tmp.write("sky.nut", "while (true) {}\n");  // ends instead of hanging
  EXPECT_EXIT(initSkyScript(), testing::ExitedWithCode(100), "error in sky script");
}

// A library that ends the process with exit() while the sky's machine is open
// (the display library does so when its connection breaks) runs the static
// destructors; the machine must not be closed by one after the interpreter's
// own state is gone. The script keeps nested containers alive, whose release
// goes through the interpreter's release queue.
TEST_F(SkyDeathTest, ExitWhileTheMachineIsOpenIsClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tmp.write("sky.nut", "keep <- []\n"
                       "for (local i = 0; i < 200; i++) keep.append({a = [i, [i]], b = {c = [i]}})\n" +
                           flatScript("0.5"));
  EXPECT_EXIT(
      {
        initSkyScript();
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// The shipped script gives a plausible sky for every sun angle.
TEST_F(Sky, ShippedScriptCoversEverySunAngle) {
  for (const char* name : {"sky.nut", "sky_palette.nut"})
    fs::copy_file(fs::path(VALDRUNE_DATA_DIR) / name, tmp.dir / name);
  initSkyScript();
  ASSERT_TRUE(g_boxes.empty());

  auto colorsAt = [](float degrees) {
    const float r = degrees / RAD_TO_DEG;
    setSunDirection({std::sin(r), std::cos(r), 0.0f, 0.0f});
    return skyState();
  };
  for (int deg = 0; deg <= 180; deg += 3) {
    SCOPED_TRACE(deg);
    const SkyState s = colorsAt((float)deg);
    ASSERT_TRUE(g_boxes.empty()) << g_boxes[0];
    EXPECT_FALSE(colorsAreDefaults());
    for (int i = 0; i < SKY_COLOR_COUNT; i++)
      for (int k = 0; k < 3; k++) {
        EXPECT_TRUE(std::isfinite(s.colors[i][k]));
        EXPECT_GE(s.colors[i][k], 0.0f);
      }
  }
  const int ZENITH = 3, HORIZON = 4, GLOW = 5, SUN = 0;
  // Noon: a deep blue zenith.
  SkyState s = colorsAt(0);
  EXPECT_GT(s.colors[ZENITH][2], 2 * s.colors[ZENITH][0]);
  EXPECT_GT(s.colors[ZENITH][2], s.colors[ZENITH][1]);
  EXPECT_GT(s.colors[SUN][0], 1.0f);
  // Low sun: a warm horizon under a blue zenith.
  s = colorsAt(82);
  EXPECT_GT(s.colors[HORIZON][0], s.colors[HORIZON][2]);
  EXPECT_GT(s.colors[GLOW][0], s.colors[GLOW][2]);
  EXPECT_GT(s.colors[ZENITH][2], s.colors[ZENITH][0]);
  // Sunset: red-orange light and glow.
  s = colorsAt(90);
  EXPECT_GT(s.colors[SUN][0], 2 * s.colors[SUN][1]);
  EXPECT_GT(s.colors[SUN][1], s.colors[SUN][2]);
  EXPECT_GT(s.colors[GLOW][0], 2 * s.colors[GLOW][1]);
  // Night: a dark blue sky and no sunlight.
  s = colorsAt(130);
  EXPECT_LT(s.colors[ZENITH][2], 0.1f);
  EXPECT_GT(s.colors[ZENITH][2], s.colors[ZENITH][0]);
  EXPECT_EQ(s.colors[SUN][0] + s.colors[SUN][1] + s.colors[SUN][2], 0.0f);
}

TEST(SkyQuad, CornersSpanTheScreenTenUnitsAhead) {
  // Identity camera at the origin: 1280 x 720 gives +-17.777779 sideways.
  Matrix4 cam = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  float c[4][3];
  skyQuadCorners(cam, 1280, 720, c);
  const float expected[4][3] = {
      {-17.777779f, -10, 10}, {17.777779f, -10, 10}, {-17.777779f, 10, 10}, {17.777779f, 10, 10}};
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(c[i][k], expected[i][k]) << i << "," << k;

  // A turned and moved camera: corners follow its rows.
  Matrix4 turned = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {5, 6, 7, 1}}};
  skyQuadCorners(turned, 1280, 720, c);
  // Corner 3: +17.78 x side + 10 x up + 10 x view + position.
  EXPECT_FLOAT_EQ(c[3][0], 10 + 5);
  EXPECT_FLOAT_EQ(c[3][1], 10 + 6);
  EXPECT_FLOAT_EQ(c[3][2], -17.777779f + 7);
  // Corner 0 mirrors it about the view axis.
  EXPECT_FLOAT_EQ(c[0][0], 10 + 5);
  EXPECT_FLOAT_EQ(c[0][1], -10 + 6);
  EXPECT_FLOAT_EQ(c[0][2], 17.777779f + 7);
}

}  // namespace
