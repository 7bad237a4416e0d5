#include <gtest/gtest.h>

#include <string>

#include "app/mainLoop.h"
#include "app/timer.h"

// A fake clock and callbacks that log what the loop does: U update, R render
// (r when it draws nothing), P present, p pump. Each callback may move the
// clock and request the end of the loop.
namespace {

constexpr int64_t FREQ = 1000;  // ticks per second: one step is 50 ticks at 20 steps/s

int64_t g_now = 0;
std::string g_trace;
std::vector<float> g_renderSeconds;
int g_renders = 0, g_presents = 0, g_updates = 0, g_gpuQueries = 0, g_ticks = 0;
int64_t g_renderCost = 0, g_updateCost = 0, g_presentCost = 0;
int g_quitAfterRenders = -1, g_quitInUpdate = -1, g_quitAfterGpuQueries = -1;
bool g_renderDraws = true;

float g_expectedStepSeconds = 0.05f;

int64_t fakeNow() { return g_now; }

void onUpdate(float seconds) {
  EXPECT_FLOAT_EQ(seconds, g_expectedStepSeconds);
  g_trace += 'U';
  g_updates++;
  g_now += g_updateCost;
  markUpdateEnd();
  if (g_updates == g_quitInUpdate) requestQuit();
}
bool onRender(float seconds) {
  g_trace += g_renderDraws ? 'R' : 'r';
  g_renderSeconds.push_back(seconds);
  g_renders++;
  g_now += g_renderCost;
  if (g_renders == g_quitAfterRenders) requestQuit();
  return g_renderDraws;
}
void onPresent() {
  g_trace += 'P';
  g_presents++;
  g_now += g_presentCost;
}
int onGpuLoad() {
  g_gpuQueries++;
  if (g_gpuQueries == g_quitAfterGpuQueries) requestQuit();
  return g_gpuQueries % 101;
}
void onSecond() { g_ticks++; }
void noPump() {}
void noDiscard() {}

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 0;
    g_trace.clear();
    g_renderSeconds.clear();
    g_renders = g_presents = g_updates = g_gpuQueries = g_ticks = 0;
    g_renderCost = g_updateCost = g_presentCost = 0;
    g_quitAfterRenders = g_quitInUpdate = g_quitAfterGpuQueries = -1;
    g_renderDraws = true;
    g_expectedStepSeconds = 0.05f;
    setTimerSource(FREQ, fakeNow);
    setPacing(20, 5);
    clearQuitRequest();
    setLoopInputHooks(noPump, noDiscard);
  }
  void TearDown() override {
    setTimerSource(0, nullptr);
    setLoopCallbacks(LoopCallbacks{});
    clearQuitRequest();
  }
  void run(bool withGpu = true) {
    LoopCallbacks cb;
    cb.update = onUpdate;
    cb.render = onRender;
    cb.present = onPresent;
    cb.gpuLoad = withGpu ? onGpuLoad : nullptr;
    cb.secondTick = onSecond;
    setLoopCallbacks(cb);
    runMainLoop();
  }
};

}  // namespace

TEST(Timer, ConversionsAndPacing) {
  setTimerSource(1000000000, fakeNow);
  EXPECT_EQ(ticksToMs(1999999999), 1999);
  EXPECT_EQ(ticksToMicros(1999), 1);
  EXPECT_EQ(msToTicks(3), 3000000);
  EXPECT_FLOAT_EQ(ticksToSeconds(50000000), 0.05f);
  // Durations of days do not overflow the 64-bit arithmetic.
  const int64_t day = 86400LL * 1000000000;
  EXPECT_EQ(ticksToMicros(day * 3), 86400LL * 3 * 1000000);
  EXPECT_EQ(ticksToMicros(-1500), -1);  // truncated toward zero

  struct Case {
    int64_t freq;
    int steps, maxCatchUp;
    int64_t stepTicks;
    int catchUp;
  };
  const Case cases[] = {
      {1000000000, 20, 5, 50000000, 5},
      {19, 20, 5, 1, 5},   // fewer than 20 ticks per second: one tick per step
      {1000, 0, -3, 1000, 0},  // one step per second, no catch-up
      {1000, -7, 2, 1000, 2},
  };
  for (const Case& c : cases) {
    setTimerSource(c.freq, fakeNow);
    setPacing(c.steps, c.maxCatchUp);
    EXPECT_EQ(stepLengthTicks(), c.stepTicks) << c.freq << " " << c.steps;
    EXPECT_EQ(maxCatchUpSteps(), c.catchUp);
  }
  setTimerSource(1000000000, fakeNow);
  setPacing(20, 5);
  EXPECT_EQ(stepLengthMicros(), 50000);
  setTimerSource(0, nullptr);
}

TEST_F(MainLoop, SlowRenderGivesSixStepsThenAForcedRenderAndOneMoreStep) {
  g_renderCost = 7 * 50;  // each render takes longer than 6 steps
  g_quitInUpdate = 8;
  run();
  // First render, its present, six steps (catch-up counter 0..5), the forced
  // render, the reset of the step clock, one more step which quits: no
  // further render, but the forced frame is still presented at the end.
  EXPECT_EQ(g_trace, "URPUUUUUURUP");
  ASSERT_EQ(g_renderSeconds.size(), 2u);
  EXPECT_FLOAT_EQ(g_renderSeconds[0], 0.0f);
  EXPECT_GE(g_renderSeconds[1], 0.05f);  // the forced frame extrapolates past the step
}

TEST_F(MainLoop, RenderSecondsStayWithinOneStepWhenOnTime) {
  g_renderCost = 20;
  g_quitAfterRenders = 30;
  run();
  for (float s : g_renderSeconds) {
    EXPECT_GE(s, 0.0f);
    EXPECT_LT(s, 0.05f);
  }
  // Time advances 20 ticks per render: steps happen every 2 or 3 renders.
  EXPECT_EQ(g_trace.find("UU"), std::string::npos);
}

TEST_F(MainLoop, QuitDuringUpdateEndsWithoutFurtherRender) {
  g_renderCost = 60;  // every render makes a step due
  g_quitInUpdate = 2;
  run();
  EXPECT_EQ(g_trace, "URPU");
}

TEST_F(MainLoop, QuitDuringRenderTurnStillPresentsTheFrame) {
  g_renderCost = 10;
  g_quitAfterRenders = 3;
  run();
  EXPECT_EQ(g_trace, "URPRPR" "P");
}

TEST_F(MainLoop, QuitBeforeRunDoesNothing) {
  requestQuit();
  run();
  EXPECT_EQ(g_trace, "");
}

TEST_F(MainLoop, FailedRendersLeaveNothingToPresent) {
  g_renderDraws = false;
  g_renderCost = 10;
  g_quitAfterRenders = 12;
  run();
  EXPECT_EQ(g_presents, 0);
  EXPECT_EQ(loopStats().framePos, 0);
}

TEST_F(MainLoop, RingsRecordAndWrapAfter200Frames) {
  g_renderCost = 10;
  g_presentCost = 3;
  g_updateCost = 7;
  g_quitAfterGpuQueries = 200;
  run();
  const LoopStats& st = loopStats();
  EXPECT_EQ(st.framePos, 0);  // exactly 200 recorded frames
  EXPECT_EQ(st.updatePos, g_updates % STAT_RING_SIZE);
  // Frame time: render start to after the present = 10 + 3 ticks = 13 ms,
  // or more when update steps ran in between.
  for (int i = 0; i < STAT_RING_SIZE; i++) EXPECT_GE(st.frameTime[i], 13000) << i;
  EXPECT_EQ(st.gpuLoad[0], 1);
  EXPECT_EQ(st.gpuLoad[199], 200 % 101);
  // The first entry is written before the first step: nothing measured yet.
  EXPECT_EQ(st.updateTime[0], 0);
  EXPECT_EQ(st.updateTime[1], 7000);
  EXPECT_GT(st.fps, 0);
  EXPECT_GE(g_ticks, 1);
}

TEST_F(MainLoop, MissingGpuQueryRecordsMinusOne) {
  g_renderCost = 10;
  g_quitAfterRenders = 5;
  run(false);
  EXPECT_EQ(loopStats().gpuLoad[0], -1);
  EXPECT_EQ(loopStats().gpuLoad[3], -1);
  EXPECT_EQ(loopStats().gpuLoad[STAT_RING_SIZE - 1], -1);  // never written: no value either
}

TEST_F(MainLoop, FpsCountsFramesOfTheLastFullSecond) {
  g_renderCost = 10;  // 100 frames per second of fake time
  g_quitAfterRenders = 250;
  run();
  EXPECT_EQ(g_ticks, 2);
  EXPECT_NEAR(loopStats().fps, 100, 1);
}

namespace {
int64_t g_backwardsAt = 0;
int64_t backwardsNow() {
  // The counter jumps back by 10 seconds once.
  if (g_renders == 3 && g_backwardsAt == 0) {
    g_backwardsAt = g_now;
    g_now -= 10 * FREQ;
  }
  return g_now;
}
}  // namespace

TEST_F(MainLoop, CounterRunningBackwardsResetsTheStepClock) {
  setTimerSource(FREQ, backwardsNow);
  g_backwardsAt = 0;
  g_renderCost = 20;
  g_quitAfterRenders = 8;
  run();
  for (float s : g_renderSeconds) {
    EXPECT_GE(s, 0.0f);
    EXPECT_LT(s, 0.05f);
  }
}

TEST_F(MainLoop, WithoutCatchUpAtMostOneStepPerFrame) {
  setPacing(0, -3);  // one step per second (1000 ticks), no catch-up
  g_expectedStepSeconds = 1.0f;
  g_renderCost = 2500;
  g_quitAfterRenders = 6;
  run();
  EXPECT_EQ(g_trace.find("UU"), std::string::npos) << g_trace;
}
