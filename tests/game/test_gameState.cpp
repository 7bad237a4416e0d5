#include <cmath>
#include <string>

#include "app/appFrame.h"
#include "app/timer.h"
#include "app/settings.h"
#include "gameFixture.h"
#include "gameState.h"
#include "hmGen.h"

constexpr float DT = 0.05f;

class GameStateTest : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    camera = CameraState{};
    gameMode = GameModeState{};
    gameControl = GameControlState{};
    gameHooks = GameHooks{};
    resetSettings();
    createPlayer({0, 0, 0, 1});
    camera.position = camera.prevPosition = currentPlayer->getPos();
  }
  // One update step as the main loop runs it: the step, then its input is gone.
  void step(int n = 1) {
    for (int i = 0; i < n; i++) {
      gameUpdate(DT);
      discardInputEvents();
    }
  }
};

// ---- game-mode control ------------------------------------------------------

TEST_F(GameStateTest, WalkingMovesAlongViewAtGameSpeed) {
  const Vec4 start = currentPlayer->getPos();
  down('W');
  step(4);
  const Vec4 p = currentPlayer->getPos();
  EXPECT_NEAR(p.z - start.z, 4 * 8.0f * DT, 1e-5f);
  EXPECT_NEAR(p.x, start.x, 1e-6f);
  EXPECT_EQ(camera.position, p);
  EXPECT_NEAR(camera.moveLength, 0.4f, 1e-6f);
  EXPECT_EQ(gameControl.dash, 0);
  // Diagonal input is normalised: the step length stays 0.4.
  down('D');
  step();
  EXPECT_NEAR(length3(currentPlayer->getPos() - p) - 0.4f * 4, -0.4f * 3, 1e-5f);
}

TEST_F(GameStateTest, DoubleTapDashPersistsUntilNextPress) {
  down('W');
  step();
  up('W');
  step();
  down('W');  // second press 0.1 s after the first
  step();
  EXPECT_EQ(gameControl.dash, 1);
  up('W');
  // Released, yet the player keeps moving forward at double speed.
  for (int i = 0; i < 10; i++) {
    const float z = currentPlayer->getPos().z;
    step();
    EXPECT_NEAR(currentPlayer->getPos().z - z, 2 * 8.0f * DT, 1e-4f) << i;
  }
  // One press of S (no double tap) ends it; S held then moves backwards.
  down('S');
  step();
  EXPECT_EQ(gameControl.dash, 0);
  float z = currentPlayer->getPos().z;
  step();
  EXPECT_NEAR(currentPlayer->getPos().z - z, -8.0f * DT, 1e-4f);
  up('S');
  z = currentPlayer->getPos().z;
  step();
  EXPECT_EQ(currentPlayer->getPos().z, z);
}

TEST_F(GameStateTest, DoubleTapWindowAndBackwardDash) {
  struct Case {
    int first, second;
    int gapSteps;  // steps between the two presses
    int dash;
  };
  const Case cases[] = {
      {'W', 'W', 2, 1},       {'W', VK_UP, 1, 1},  {'W', 'W', 6, 0},  // too slow
      {'S', VK_DOWN, 2, -1},  {'S', 'S', 6, 0},    {'W', 'S', 1, 0},  // different directions
      // Both taps reach the same step (a slow frame): still a double tap,
      // and the later press decides.
      {'W', 'W', 0, 1},       {'S', 'S', 0, -1},   {'W', 'S', 0, 0},  {'S', 'W', 0, 0},
  };
  for (const Case& c : cases) {
    gameControl = GameControlState{};
    press(c.first);
    step(c.gapSteps);
    press(c.second);
    step();
    EXPECT_EQ(gameControl.dash, c.dash) << c.first << " " << c.second << " gap " << c.gapSteps;
  }
}

TEST_F(GameStateTest, VerticalKeysAndRollDecay) {
  const float y = currentPlayer->getPos().y;
  down(VK_SPACE);
  step();
  EXPECT_NEAR(currentPlayer->getPos().y - y, 0.4f, 1e-5f);
  up(VK_SPACE);
  down('C');
  step();
  EXPECT_NEAR(currentPlayer->getPos().y, y, 1e-5f);  // down again, onto the ground
  up('C');
  camera.roll = 1.0f;
  step();
  EXPECT_FLOAT_EQ(camera.roll, 0.8f);
  EXPECT_FLOAT_EQ(camera.prevRoll, 1.0f);
}

TEST_F(GameStateTest, InactiveWindowOnlyLetsTimersAndRollDecay) {
  gameControl.forwardTapTimer = 0.2f;
  camera.roll = 1.0f;
  camera.mouseLookActive = true;
  setCursorHidden(true);
  setWindowActive(false);
  const Vec4 start = currentPlayer->getPos();
  down('W');
  press(VK_F1);
  press(VK_F9);
  down(VK_CONTROL);
  press('H');
  press(VK_LBUTTON);
  step();
  EXPECT_EQ(currentPlayer->getPos(), start);
  EXPECT_FLOAT_EQ(gameControl.forwardTapTimer, 0.15f);
  EXPECT_EQ(gameControl.dash, 0);
  EXPECT_FLOAT_EQ(camera.roll, 0.8f);
  EXPECT_FALSE(camera.mouseLookActive);
  EXPECT_FALSE(cursorHidden());
  EXPECT_FALSE(gameMode.helpVisible);
  EXPECT_FALSE(gameMode.devMode);
  EXPECT_EQ(hm_water[0].depth, 0.0f);
  EXPECT_EQ(GameObj::instances.count(), 1);  // no missile
}

TEST_F(GameStateTest, ClicksCastThroughTheStep) {
  setupSpells(currentPlayer);
  press(VK_LBUTTON);
  fakeHeld[VK_LBUTTON] = true;
  step();
  EXPECT_EQ(Fireball::instances.count(), 1);
  step(3);  // held: no repeat
  EXPECT_EQ(Fireball::instances.count(), 1);
  up(VK_LBUTTON);
  press(VK_LBUTTON);
  press(VK_RBUTTON);
  step();
  EXPECT_EQ(Fireball::instances.count(), 2);
  EXPECT_EQ(Waterball::instances.count(), 1);
}

// ---- toggles and modes ----------------------------------------------------

TEST_F(GameStateTest, ToggleKeys) {
  int shots = 0;
  static int* shotCounter;
  shotCounter = &shots;
  gameHooks.takeScreenshot = [] { ++*shotCounter; };
  press(VK_F1);
  press(VK_F5);
  press(VK_F6);
  step();
  EXPECT_TRUE(gameMode.helpVisible);
  EXPECT_FALSE(appSettings().postEffect);
  EXPECT_TRUE(appSettings().antiAliasing);
  press(VK_F1);
  press(VK_F5);
  press(VK_F6);
  press(VK_SNAPSHOT);  // the screenshot is taken on release, not on press
  step();
  EXPECT_FALSE(gameMode.helpVisible);
  EXPECT_TRUE(appSettings().postEffect);
  EXPECT_FALSE(appSettings().antiAliasing);
  EXPECT_EQ(shots, 0);
  releaseKey(VK_SNAPSHOT);
  step();
  EXPECT_EQ(shots, 1);
}

TEST_F(GameStateTest, F9PlacesPlayerAtDevCameraAndResetsZoom) {
  camera.roll = 0.3f;
  press(VK_F9);
  step();
  ASSERT_TRUE(gameMode.devMode);
  EXPECT_EQ(camera.roll, 0.0f);
  // Fly the dev camera up and forward, zoomed in.
  down('W');
  down('Q');
  down(VK_MBUTTON);
  step(10);
  up('W');
  up('Q');
  EXPECT_FLOAT_EQ(camera.zoom, 8.0f);
  const Vec4 devPos = camera.position;
  EXPECT_NEAR(devPos.z, 10 * 5.55f * DT, 1e-4f);
  gameControl.dash = 1;
  gameControl.forwardTapTimer = 0.1f;
  press(VK_F9);
  step();
  up(VK_MBUTTON);
  ASSERT_FALSE(gameMode.devMode);
  EXPECT_EQ(camera.zoom, 1.0f);
  EXPECT_EQ(gameControl.dash, 0);
  EXPECT_EQ(gameControl.forwardTapTimer, 0.0f);
  EXPECT_EQ(camera.moveLength, 0.0f);
  EXPECT_EQ(currentPlayer->getPos(), devPos);
  // From the next step on the camera follows the player from there.
  step();
  EXPECT_EQ(camera.position, devPos);
}

TEST_F(GameStateTest, DevCameraSpeedAndZoom) {
  press(VK_F9);
  step();
  struct Case {
    int key;
    bool shift;
    Vec4 delta;  // per step at yaw and pitch 0
  };
  const float s = 5.55f * DT;
  const Case cases[] = {
      {'D', false, {s, 0, 0, 0}},     {VK_LEFT, false, {-s, 0, 0, 0}}, {'W', true, {0, 0, 6 * s, 0}},
      {VK_DOWN, false, {0, 0, -s, 0}}, {'E', false, {0, s, 0, 0}},     {VK_NEXT, false, {0, -s, 0, 0}},
      {VK_HOME, false, {0, s, 0, 0}},  {'Z', false, {0, -s, 0, 0}},
  };
  for (const Case& c : cases) {
    fakeHeld[VK_SHIFT] = c.shift;
    fakeHeld[c.key] = true;
    const Vec4 before = camera.position;
    step();
    fakeHeld[c.key] = false;
    const Vec4 d = camera.position - before;
    EXPECT_NEAR(d.x, c.delta.x, 1e-5f) << c.key;
    EXPECT_NEAR(d.y, c.delta.y, 1e-5f) << c.key;
    EXPECT_NEAR(d.z, c.delta.z, 1e-5f) << c.key;
  }
  fakeHeld[VK_SHIFT] = false;

  // Looking straight up, "forward" is world up and "camera up" is backwards.
  camera.pitch = CAMERA_MAX_PITCH;
  Vec4 before = camera.position;
  fakeHeld['W'] = true;
  step();
  fakeHeld['W'] = false;
  EXPECT_NEAR(camera.position.y - before.y, s, 1e-5f);

  // Zoom: 20 per second up to 8 while the middle button is held, back to 1.
  fakeHeld[VK_MBUTTON] = true;
  step();
  EXPECT_FLOAT_EQ(camera.zoom, 2.0f);
  EXPECT_FLOAT_EQ(camera.prevZoom, 1.0f);
  step(10);
  EXPECT_FLOAT_EQ(camera.zoom, 8.0f);
  setWindowActive(false);  // inactive: zooms out although the button is held
  step();
  EXPECT_FLOAT_EQ(camera.zoom, 7.0f);
  before = camera.position;
  fakeHeld['W'] = true;
  step();
  EXPECT_EQ(camera.position, before);  // and does not move
  step(10);
  EXPECT_FLOAT_EQ(camera.zoom, 1.0f);
}

// ---- the world keys -------------------------------------------------------

TEST_F(GameStateTest, WorldKeysNeedCtrlInGameModeOnly) {
  struct Case {
    bool dev, ctrl;
    bool acts;
  };
  const Case cases[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
  for (const Case& c : cases) {
    for (WaterCell& w : hm_water) w = WaterCell{};
    gameMode.devMode = c.dev;
    fakeHeld[VK_CONTROL] = c.ctrl;
    press('H');
    gameWorldKeys();
    discardInputEvents();
    EXPECT_EQ(hm_water[hm_index(7, 9)].depth, c.acts ? 1.0f : 0.0f) << c.dev << c.ctrl;
  }
}

// A chord typed quickly, all of it before the next step: the key's own event
// says whether Ctrl was down, whatever Ctrl is doing when the step runs.
TEST_F(GameStateTest, CtrlChordReleasedBeforeTheStepStillActs) {
  auto key = [](int kind, int code, uint32_t flags) {
    WindowMessage msg;
    msg.key = code;
    msg.flags = flags;
    postInputEvent(kind, msg);
  };
  struct Case {
    int code;
    bool ctrlAtPress;  // Ctrl was down when the key went down
    bool acts;
  };
  const Case cases[] = {{'H', true, true}, {'H', false, false}, {'G', true, true}, {'R', true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    setFlatWorld(0.0f);
    if (c.code == 'R')  // ground for the droplets to wear down
      for (int i = 0; i < HMAP_CELLS; i++) hm_height[i] = hm_target_height[i] = float(i % 97);
    rnd_state = RND_INITIAL_STATE;
    if (c.ctrlAtPress) key(EV_KEY_DOWN, VK_CONTROL, INPUT_CTRL);
    key(EV_KEY_DOWN, c.code, c.ctrlAtPress ? (uint32_t)INPUT_CTRL : 0u);
    key(EV_KEY_UP, c.code, c.ctrlAtPress ? (uint32_t)INPUT_CTRL : 0u);
    if (c.ctrlAtPress) key(EV_KEY_UP, VK_CONTROL, 0);
    ASSERT_FALSE(fakeHeld[VK_CONTROL]);
    step();
    bool acted = false;
    if (c.code == 'H') acted = hm_water[hm_index(7, 9)].depth > 0.5f;
    if (c.code == 'G') acted = rnd_state != RND_INITIAL_STATE;
    if (c.code == 'R') acted = memcmp(hm_height, hm_target_height, sizeof hm_height) != 0;
    EXPECT_EQ(acted, c.acts);
  }
}

TEST_F(GameStateTest, GIgnoredAloneCtrlGBuildsANewWorld) {
  press('G');
  step();
  EXPECT_EQ(rnd_state, RND_INITIAL_STATE);
  EXPECT_EQ(hm_height[1234], 0.0f);

  int uploads = 0;
  static int* uploadCounter;
  uploadCounter = &uploads;
  gameHooks.uploadTerrain = [] { ++*uploadCounter; };
  down(VK_CONTROL);
  press('G');
  gameWorldKeys();
  discardInputEvents();
  EXPECT_NE(rnd_state, RND_INITIAL_STATE);
  EXPECT_EQ(uploads, 1);
  // The same world as a generation from the same state.
  static float heights[HMAP_CELLS];
  memcpy(heights, hm_height, sizeof heights);
  EXPECT_EQ(memcmp(hm_target_height, hm_height, sizeof heights), 0);
  rnd_state = RND_INITIAL_STATE;
  create_world();
  EXPECT_EQ(memcmp(heights, hm_height, sizeof heights), 0);
}

TEST_F(GameStateTest, ErosionKeyLetsLandEaseIntoErodedShape) {
  // A ridge to erode.
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++)
      hm_height[hm_index(x, z)] = hm_target_height[hm_index(x, z)] =
          20.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f);
  static float before[HMAP_CELLS];
  memcpy(before, hm_height, sizeof before);
  gameMode.devMode = true;
  press('R');
  gameWorldKeys();
  discardInputEvents();
  // The shown land is still the old one; the target is the eroded land.
  EXPECT_EQ(memcmp(before, hm_height, sizeof before), 0);
  EXPECT_NE(memcmp(before, hm_target_height, sizeof before), 0);
}

TEST_F(GameStateTest, RightButtonSetsSunInDevModeOnly) {
  static Vec4 sun;
  static int sunCalls;
  sunCalls = 0;
  gameHooks.setSunDirection = [](Vec4 d) {
    sun = d;
    sunCalls++;
  };
  camera.yaw = 0.5f;
  camera.pitch = 0.3f;
  fakeHeld[VK_RBUTTON] = true;
  fakeHeld[VK_CONTROL] = true;
  step();
  EXPECT_EQ(sunCalls, 0);  // game mode: the right button casts, it does not move the sun
  gameMode.devMode = true;
  step(2);
  EXPECT_EQ(sunCalls, 2);  // every step while held
  EXPECT_NEAR(sun.x, -std::sin(0.5f) * std::cos(0.3f), 1e-6f);
  EXPECT_NEAR(sun.y, std::sin(0.3f), 1e-6f);
  EXPECT_NEAR(sun.z, std::cos(0.5f) * std::cos(0.3f), 1e-6f);
  EXPECT_EQ(sun.w, 0.0f);
  EXPECT_NEAR(length3(sun), 1.0f, 1e-6f);
}

// ---- the step -------------------------------------------------------------

TEST_F(GameStateTest, StepRunsTheWorldAndTheHooksInOrder) {
  static std::string trace;
  trace.clear();
  gameHooks.advanceWaterSurface = [](float) { trace += "w"; };
  gameHooks.updateSky = [](float) { trace += "s"; };
  gameHooks.updateSpellUiLabels = [] { trace += "l"; };
  hm_target_height[hm_index(3, 3)] = 10.0f;
  hm_water[hm_index(100, 100)].depth = 4.0f;
  step();
  EXPECT_EQ(trace, "wsl");
  EXPECT_FLOAT_EQ(hm_height[hm_index(3, 3)], 0.15f);          // eased
  EXPECT_LT(hm_water[hm_index(100, 100)].depth, 4.0f);        // flowed
  gameMode.devMode = true;
  step();
  EXPECT_EQ(trace, "wslws");  // no spell labels in dev mode
}

TEST_F(GameStateTest, MissilesFlyAndChangeTheWorldThroughTheStep) {
  setupSpells(currentPlayer);
  currentPlayer->setPos({0, 20, 0, 1});
  camera.pitch = -0.5f;  // look down at the ground ahead
  press(VK_RBUTTON);
  step();
  ASSERT_EQ(Waterball::instances.count(), 1);
  for (int i = 0; i < 40 && Waterball::instances.count() > 0; i++) step();
  EXPECT_EQ(Waterball::instances.count(), 0);
  double water = 0;
  for (const WaterCell& w : hm_water) water += w.depth;
  EXPECT_GT(water, 100.0);
}

// ---- camera ---------------------------------------------------------------

TEST(Camera, PitchClampAndYawWrap) {
  struct Case {
    float yaw0, dyaw, yaw;
    float pitch0, dpitch, pitch;
  };
  const float tp = CAMERA_TWO_PI;
  const Case cases[] = {
      {6.2f, 0.1f, 6.3f - tp, 1.5f, 0.2f, CAMERA_MAX_PITCH},
      {-6.2f, -0.1f, -6.3f + tp, -1.5f, -0.2f, -CAMERA_MAX_PITCH},
      {1.0f, 0.5f, 1.5f, 0.0f, 1.0f, 1.0f},
      {0.0f, 100.0f, std::fmod(100.0f, tp), 0.0f, -100.0f, -CAMERA_MAX_PITCH},
  };
  for (const Case& c : cases) {
    camera = CameraState{};
    camera.yaw = c.yaw0;
    camera.pitch = c.pitch0;
    turnCamera(c.dyaw, c.dpitch);
    EXPECT_NEAR(camera.yaw, c.yaw, 1e-4f) << c.yaw0 << " + " << c.dyaw;
    EXPECT_GT(camera.yaw, -tp);
    EXPECT_LT(camera.yaw, tp);
    EXPECT_FLOAT_EQ(camera.pitch, c.pitch);
  }
  camera = CameraState{};
}

TEST(Camera, MatrixRowsAndInterpolation) {
  camera = CameraState{};
  Matrix4 m = cameraMatrix(1);
  EXPECT_EQ(m.row[0], (Vec4{1, 0, 0, 0}));
  EXPECT_EQ(m.row[1], (Vec4{0, 1, 0, 0}));
  EXPECT_EQ(m.row[2], (Vec4{0, 0, 1, 0}));

  camera.yaw = 0.7f;
  camera.pitch = -0.4f;
  camera.prevRoll = 0.0f;
  camera.roll = 0.6f;
  camera.prevPosition = {0, 0, 0, 1};
  camera.position = {10, 20, 30, 1};
  m = cameraMatrix(0.5f);
  // Viewing direction as documented; positive pitch would look up.
  EXPECT_NEAR(m.row[2].x, -std::sin(0.7f) * std::cos(-0.4f), 1e-6f);
  EXPECT_NEAR(m.row[2].y, std::sin(-0.4f), 1e-6f);
  EXPECT_NEAR(m.row[2].z, std::cos(0.7f) * std::cos(-0.4f), 1e-6f);
  EXPECT_EQ(m.row[3], (Vec4{5, 10, 15, 1}));
  // Orthonormal rows.
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(length3(m.row[i]), 1.0f, 1e-6f);
    for (int j = i + 1; j < 3; j++) {
      const Vec4 a = m.row[i], b = m.row[j];
      EXPECT_NEAR(a.x * b.x + a.y * b.y + a.z * b.z, 0.0f, 1e-6f);
    }
  }
  // The roll is interpolated too (halfway: 0.3) and turns sideways into up.
  camera.yaw = camera.pitch = 0;
  m = cameraMatrix(0.5f);
  EXPECT_NEAR(m.row[0].x, std::cos(0.3f), 1e-6f);
  EXPECT_NEAR(m.row[0].y, -std::sin(0.3f), 1e-6f);
  EXPECT_NEAR(m.row[1].x, std::sin(0.3f), 1e-6f);
  EXPECT_NEAR(m.row[1].y, std::cos(0.3f), 1e-6f);
  EXPECT_EQ(m.row[2], (Vec4{0, 0, 1, 0}));
  camera = CameraState{};
}

// ---- world lifecycle --------------------------------------------------------

static std::string lifecycleTrace;

static void installTracingHooks() {
  lifecycleTrace.clear();
  gameHooks.createSceneImage = [] {
    lifecycleTrace += "image ";
    return true;
  };
  gameHooks.releaseSceneImage = [] { lifecycleTrace += "~image "; };
  gameHooks.initSky = [] { lifecycleTrace += "sky "; };
  gameHooks.shutdownSky = [] { lifecycleTrace += "~sky "; };
  gameHooks.initTerrainRenderer = [] { lifecycleTrace += "terrain "; };
  gameHooks.shutdownTerrainRenderer = [] { lifecycleTrace += "~terrain "; };
  gameHooks.initPostEffects = [] { lifecycleTrace += "post "; };
  gameHooks.shutdownPostEffects = [] { lifecycleTrace += "~post "; };
  gameHooks.initDebugDraw = [] { lifecycleTrace += "debug "; };
  gameHooks.shutdownDebugDraw = [] { lifecycleTrace += "~debug "; };
  gameHooks.registerGuiBehaviours = [] {
    // The player and its spells exist before the GUI comes up.
    lifecycleTrace += currentPlayer && currentPlayer->leftSpell ? "gui " : "gui-too-early ";
  };
  gameHooks.initSpellUi = [] { lifecycleTrace += "spellui "; };
  gameHooks.shutdownSpellUi = [] {
    lifecycleTrace += currentPlayer ? "~spellui " : "~spellui-too-late ";
  };
}

TEST_F(GameStateTest, WorldInitialisationAndShutdownInOrder) {
  releaseAllObjects();
  setPacing(1, 0);
  installTracingHooks();
  setWorldSeed(777);
  testing::internal::CaptureStdout();
  initGameWorld();
  const std::string log = testing::internal::GetCapturedStdout();
  setWorldSeed(DEFAULT_WORLD_SEED);

  EXPECT_EQ(lifecycleTrace, "image sky terrain post debug gui spellui ");
  EXPECT_EQ(maxCatchUpSteps(), 5);
  EXPECT_EQ(stepLengthTicks(), std::max<int64_t>(1, timerFrequency() / 20));
  // The seed line comes first, then the generator's lines.
  const size_t seedAt = log.find("game_rnd_seed=777;\n");
  ASSERT_NE(seedAt, std::string::npos) << log;
  EXPECT_LT(seedAt, log.find("generated hmap in "));
  EXPECT_LT(seedAt, log.find("ht range "));

  // The player stands at the origin, on the new world's surface, with the
  // Fireball on the left button and the Water globe on the right.
  ASSERT_NE(currentPlayer, nullptr);
  const Vec4 p = currentPlayer->getPos();
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.z, 0.0f);
  EXPECT_FLOAT_EQ(p.y - PLAYER_RADIUS, max_height_in_square(0, 0, 0, PLAYER_RADIUS, true));
  EXPECT_STREQ(currentPlayer->leftSpell->name, "Fireball");
  EXPECT_STREQ(currentPlayer->rightSpell->name, "Water globe");

  // The world is the one that seed gives.
  static float heights[HMAP_CELLS];
  memcpy(heights, hm_height, sizeof heights);
  rnd_state = 777;
  testing::internal::CaptureStdout();
  create_world();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(memcmp(heights, hm_height, sizeof heights), 0);

  lifecycleTrace.clear();
  shutdownGameWorld();
  EXPECT_EQ(lifecycleTrace, "~spellui ~debug ~post ~terrain ~sky ~image ");
  EXPECT_EQ(currentPlayer, nullptr);
  EXPECT_EQ(GameObj::instances.count(), 0);
}

static void initWithFailingSceneImage() {
  gameHooks.createSceneImage = [] { return false; };
  initGameWorld();
}

TEST(GameStateDeathTest, SceneImageFailureIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("VALDRUNE_NO_MESSAGEBOX", "1", 1);
  EXPECT_EXIT(initWithFailingSceneImage(), ::testing::ExitedWithCode(100), "can't create scene image texture");
}
