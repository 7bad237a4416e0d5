// The Win32 window backend, driven by messages sent to its window: what the
// program's window procedure receives, and when.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/win32/windowInternal.h"

namespace {

std::vector<WindowMessage> g_received;

long recordMessage(const WindowMessage& m) {
  g_received.push_back(m);
  return 0;
}

// The received messages of one type.
std::vector<WindowMessage> receivedOf(int type) {
  std::vector<WindowMessage> out;
  for (const WindowMessage& m : g_received)
    if (m.type == type) out.push_back(m);
  return out;
}

// One software window for the whole suite: Wine without a window manager
// takes seconds to close a window with a frame.
class Win32Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!getenv("DISPLAY")) return;
    WindowDesc desc;
    desc.title = "window test";
    desc.rect = PlatformRect{100, 80, 320, 200};
    desc.software = true;
    if (platform_init_video() && platform_create_window(desc, recordMessage))
      hwnd_ = static_cast<HWND>(platform_sdl_window());
  }
  static void TearDownTestSuite() {
    platform_shutdown_video();
    hwnd_ = nullptr;
  }
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display for Wine";
    ASSERT_NE(hwnd_, nullptr) << platform_last_error();
    platform_pump_messages();
    g_received.clear();
  }
  // Sends the message to the window and lets the pump hand it over.
  static void send(UINT message, WPARAM wParam, LPARAM lParam) {
    SendMessageA(hwnd_, message, wParam, lParam);
    platform_pump_messages();
  }
  static HWND hwnd_;
};
HWND Win32Window::hwnd_ = nullptr;

// A window of its own, for closing it.
class Win32WindowClose : public Win32Window {};

constexpr LPARAM REPEAT_BIT = 1 << 30;
constexpr LPARAM SCAN_A = 0x1E << 16;

TEST_F(Win32Window, KeyMessagesKeepTheSystemCodes) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM key;
    LPARAM lParam;
    int type;
    bool repeat;
  };
  const Case cases[] = {
      {"first press", WM_KEYDOWN, 'A', SCAN_A, MSG_KEY_DOWN, false},
      {"auto-repeat", WM_KEYDOWN, 'A', SCAN_A | REPEAT_BIT, MSG_KEY_DOWN, true},
      {"release", WM_KEYUP, 'A', SCAN_A | REPEAT_BIT | (LPARAM(1) << 31), MSG_KEY_UP, false},
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, LPARAM(1) << 29, MSG_SYS_KEY_DOWN, false},
      {"Alt+Enter", WM_SYSKEYDOWN, VK_RETURN, LPARAM(1) << 29, MSG_SYS_KEY_DOWN, false},
      {"Print Screen released", WM_KEYUP, VK_SNAPSHOT, 0, MSG_KEY_UP, false},
      {"system key released", WM_SYSKEYUP, VK_MENU, 0, MSG_SYS_KEY_UP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_received.clear();
    send(c.message, c.key, c.lParam);
    const std::vector<WindowMessage> got = receivedOf(c.type);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, (int)c.key);
    EXPECT_EQ(got[0].repeat, c.repeat);
  }
  // The program closes the window itself: Alt+F4 alone destroys nothing.
  EXPECT_TRUE(IsWindow(hwnd_));
  EXPECT_EQ(platform_sdl_window(), hwnd_);
}

TEST_F(Win32WindowClose, CloseIsTheProgramsDecision) {
  send(WM_CLOSE, 0, 0);
  ASSERT_EQ(receivedOf(MSG_CLOSE).size(), 1u);
  EXPECT_TRUE(IsWindow(hwnd_));
  platform_destroy_window();
  EXPECT_FALSE(IsWindow(hwnd_));  // a software window goes at once
  EXPECT_EQ(platform_sdl_window(), nullptr);
  EXPECT_TRUE(receivedOf(MSG_DESTROY).empty());  // the program sends itself that one
}

TEST_F(Win32Window, MousePositionsAreSignedClientPixels) {
  send(WM_MOUSEMOVE, 0, MAKELPARAM(-5, 7));
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
  send(WM_RBUTTONUP, 0, MAKELPARAM(11, 21));
  send(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(12, 22));
  const std::vector<WindowMessage> moves = receivedOf(MSG_MOUSE_MOVE);
  const std::vector<WindowMessage> downs = receivedOf(MSG_BUTTON_DOWN);
  const std::vector<WindowMessage> ups = receivedOf(MSG_BUTTON_UP);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].x, -5);
  EXPECT_EQ(moves[0].y, 7);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].key, VK_LBUTTON);
  EXPECT_EQ(downs[1].key, VK_MBUTTON);
  EXPECT_EQ(downs[1].x, 12);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].key, VK_RBUTTON);
  EXPECT_EQ(ups[0].y, 21);
}

TEST_F(Win32Window, WheelPointBecomesClientPixels) {
  POINT origin{0, 0};
  ClientToScreen(hwnd_, &origin);
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-240), MAKELPARAM(origin.x + 30, origin.y + 40));
  const std::vector<WindowMessage> wheels = receivedOf(MSG_MOUSE_WHEEL);
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(wheels[0].wheelDelta, -240);
  EXPECT_EQ(wheels[0].x, 30);
  EXPECT_EQ(wheels[0].y, 40);
}

TEST_F(Win32Window, SizeAndActivationCarryTheMinimisedState) {
  send(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 150));
  send(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);
  send(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  const std::vector<WindowMessage> sizes = receivedOf(MSG_SIZE);
  const std::vector<WindowMessage> activations = receivedOf(MSG_ACTIVATE);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_TRUE(sizes[0].minimised);
  EXPECT_FALSE(sizes[1].minimised);
  EXPECT_EQ(sizes[1].width, 300);
  EXPECT_EQ(sizes[1].height, 150);
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_TRUE(activations[0].activated);
  EXPECT_TRUE(activations[0].minimised);
  EXPECT_FALSE(activations[1].activated);
}

// Windows sends messages from inside calls such as moving the window; the
// program sees them at its next pump, in order, not in the middle of its call.
TEST_F(Win32Window, MessagesSentFromCallsWaitForThePump) {
  SendMessageA(hwnd_, WM_KEYDOWN, 'B', 0);
  SendMessageA(hwnd_, WM_KEYUP, 'B', 0);
  EXPECT_TRUE(g_received.empty());
  EXPECT_TRUE(platform_wait_messages(0));
  platform_pump_messages();
  // Key messages only: the system may add its own (paint, activation).
  std::vector<int> keyTypes;
  for (const WindowMessage& m : g_received)
    if (m.type == MSG_KEY_DOWN || m.type == MSG_KEY_UP) keyTypes.push_back(m.type);
  EXPECT_EQ(keyTypes, (std::vector<int>{MSG_KEY_DOWN, MSG_KEY_UP}));
}

// Sizes that pile up between pumps reach the program as the newest alone:
// an older one handed over later would size the display back to it.
TEST_F(Win32Window, OnlyTheNewestPendingSizeIsHandedOver) {
  SendMessageA(hwnd_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1272, 693));
  SendMessageA(hwnd_, WM_KEYDOWN, 'C', 0);
  SendMessageA(hwnd_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 360));
  platform_pump_messages();
  const std::vector<WindowMessage> sizes = receivedOf(MSG_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].width, 640);
  EXPECT_EQ(sizes[0].height, 360);
  EXPECT_EQ(receivedOf(MSG_KEY_DOWN).size(), 1u);
}

TEST_F(Win32Window, ClientRectangleRoundTrip) {
  int w = 0, h = 0;
  platform_client_size(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  const PlatformRect placed{150, 90, 400, 240};
  platform_set_window_rect(placed);
  const PlatformRect r = platform_window_rect();
  EXPECT_EQ(r.x, placed.x);
  EXPECT_EQ(r.y, placed.y);
  EXPECT_EQ(r.width, placed.width);
  EXPECT_EQ(r.height, placed.height);
}

TEST_F(Win32Window, PixelsReachTheSoftwareWindow) {
  std::vector<uint32_t> pixels(320 * 200, 0xFF20A040u);
  EXPECT_TRUE(platform_present_pixels(pixels.data(), 320, 200));
  // Larger than the client area: cut off, not refused.
  std::vector<uint32_t> large(640 * 400, 0xFF000000u);
  EXPECT_TRUE(platform_present_pixels(large.data(), 640, 400));
  EXPECT_FALSE(platform_present_pixels(nullptr, 320, 200));
  HDC dc = GetDC(hwnd_);
  const COLORREF c = GetPixel(dc, 5, 5);
  ReleaseDC(hwnd_, dc);
  EXPECT_EQ(c, RGB(0, 0, 0));
}

TEST(Win32Keys, OutOfRangeCodesAreNeverDown) {
  EXPECT_FALSE(platform_key_down_now(0));
  EXPECT_FALSE(platform_key_down_now(-3));
  EXPECT_FALSE(platform_key_down_now(KEY_CODE_COUNT));
}

TEST(Win32NoWindow, NeutralAnswers) {
  int w = -1, h = -1;
  platform_client_size(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_FALSE(platform_present_pixels(nullptr, 1, 1));
  uint32_t pixel = 0;
  EXPECT_FALSE(platform_present_pixels(&pixel, 1, 1));
  EXPECT_FALSE(platform_window_minimised());
}

}  // namespace
