/*
 * Checks how hand-built SDL events are translated into the program's window messages. Each test
 * builds an SDL_Event and passes it to platform_translate_event, which fills an array of up to
 * MAX_MESSAGES_PER_EVENT messages and returns how many it wrote. The translator keeps state
 * between calls, such as which mouse buttons are held and whether the window is minimised. The
 * fixture therefore clears that state before each test, and any test that depends on earlier
 * events sends them in order inside one test. The key-map tests call the scancode and character
 * lookups directly, without an event.
 */
#include <gtest/gtest.h>

#include "platform/sdlEvents.h"
#include "platform/vkeys.h"

// SDL events built by hand, translated into window messages: the same path
// the event pump takes, without a window.
namespace {

// The event is zero-initialised, so every field the test does not set, such as the timestamp and
// window id, is 0. It sets both type and state, so the event looks complete whichever of the two
// the translator checks.
SDL_Event keyEvent(bool down, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

// d1 and d2 carry the new width and height for size events; other window events leave them at 0.
SDL_Event windowEvent(Uint8 what, int d1 = 0, int d2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  e.window.data1 = d1;
  e.window.data2 = d2;
  return e;
}

// Only the button and the position are set; the click count and the mouse id stay at 0.
SDL_Event buttonEvent(bool down, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

class PlatformEvents : public ::testing::Test {
 protected:
  // Clears the remembered buttons and the minimised state, so a test that sends a lone restore or
  // button release starts with nothing held.
  void SetUp() override { platform_reset_event_state(); }
  // Returns how many entries of msgs the event produced. Only that many entries are meaningful,
  // which is why the tests assert the count before reading msgs[0].
  int translate(const SDL_Event& e) { return platform_translate_event(e, msgs); }
  // Sized for the most messages one event can yield; a minimise event yields two.
  WindowMessage msgs[MAX_MESSAGES_PER_EVENT];
};

}  // namespace

TEST_F(PlatformEvents, KeysBecomeKeyOrSystemKeyMessages) {
  const struct {
    const char* name;
    SDL_Scancode sc;
    SDL_Keycode sym;
    Uint16 mod;
    bool down;
    // key is the expected virtual-key code; letters use their uppercase character, as the 'X' rows
    // show.
    int type, key;
  } cases[] = {
      {"F4 with Alt", SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, true, MSG_SYS_KEY_DOWN, VK_F4},
      {"Enter with Alt", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT, true, MSG_SYS_KEY_DOWN, VK_RETURN},
      {"keypad Enter with Alt", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_LALT, true, MSG_SYS_KEY_DOWN, VK_RETURN},
      {"Alt itself", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, true, MSG_SYS_KEY_DOWN, VK_MENU},
      {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, true, MSG_SYS_KEY_DOWN, VK_F10},
      {"Ctrl+Alt is not a system key", SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT | KMOD_LCTRL, true, MSG_KEY_DOWN, VK_F4},
      {"plain F4", SDL_SCANCODE_F4, SDLK_F4, KMOD_NONE, true, MSG_KEY_DOWN, VK_F4},
      {"release with Alt", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, false, MSG_SYS_KEY_UP, 'X'},
      {"release", SDL_SCANCODE_X, SDLK_x, KMOD_NONE, false, MSG_KEY_UP, 'X'},
  };
  // ASSERT stops the loop at the first case that does not produce exactly one message, because
  // msgs[0] would then hold an older message.
  for (auto c : cases) {
    ASSERT_EQ(translate(keyEvent(c.down, c.sc, c.sym, c.mod)), 1) << c.name;
    EXPECT_EQ(msgs[0].type, c.type) << c.name;
    EXPECT_EQ(msgs[0].key, c.key) << c.name;
  }
  // Keys without a code give no message.
  EXPECT_EQ(translate(keyEvent(true, SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY, 0)), 0);
}

// The first event is a repeat with Shift, Caps Lock and Num Lock. The second is a release with the
// right-hand Ctrl and Alt, which shows that the left and right modifiers fold into one flag each.
TEST_F(PlatformEvents, RepeatAndModifierFlags) {
  translate(keyEvent(true, SDL_SCANCODE_W, SDLK_w, KMOD_LSHIFT | KMOD_CAPS | KMOD_NUM, true));
  EXPECT_TRUE(msgs[0].repeat);
  // The cast matches the type of the flags field, so the comparison does not mix signed and
  // unsigned values.
  EXPECT_EQ(msgs[0].flags, (uint32_t)(INPUT_SHIFT | INPUT_CAPS_LOCK | INPUT_NUM_LOCK));
  translate(keyEvent(false, SDL_SCANCODE_W, SDLK_w, KMOD_RCTRL | KMOD_RALT | KMOD_SCROLL));
  EXPECT_FALSE(msgs[0].repeat);
  EXPECT_EQ(msgs[0].flags, (uint32_t)(INPUT_CTRL | INPUT_ALT | INPUT_SCROLL_LOCK));
}

TEST(KeyMap, ScancodesToKeyCodes) {
  const struct {
    SDL_Scancode sc;
    bool numLock;
    // numLock chooses between the digit and navigation meanings of keypad keys. For example,
    // keypad 8 gives numpad 8 with the lock on and Up with it off, and keypad period gives Decimal
    // or Delete.
    int vk;
  } cases[] = {
      {SDL_SCANCODE_A, false, 'A'},          {SDL_SCANCODE_Z, false, 'Z'},
      {SDL_SCANCODE_0, false, '0'},          {SDL_SCANCODE_1, false, '1'},
      {SDL_SCANCODE_9, false, '9'},          {SDL_SCANCODE_F1, false, VK_F1},
      {SDL_SCANCODE_F12, false, VK_F12},     {SDL_SCANCODE_F13, false, 0x7C},
      {SDL_SCANCODE_SPACE, false, VK_SPACE}, {SDL_SCANCODE_PAGEUP, false, VK_PRIOR},
      {SDL_SCANCODE_PAGEDOWN, false, VK_NEXT}, {SDL_SCANCODE_HOME, false, VK_HOME},
      {SDL_SCANCODE_END, false, VK_END},     {SDL_SCANCODE_LEFT, false, VK_LEFT},
      {SDL_SCANCODE_UP, false, VK_UP},       {SDL_SCANCODE_RIGHT, false, VK_RIGHT},
      {SDL_SCANCODE_DOWN, false, VK_DOWN},   {SDL_SCANCODE_LSHIFT, false, VK_SHIFT},
      {SDL_SCANCODE_RSHIFT, false, VK_SHIFT}, {SDL_SCANCODE_RCTRL, false, VK_CONTROL},
      {SDL_SCANCODE_RALT, false, VK_MENU},   {SDL_SCANCODE_PRINTSCREEN, false, VK_SNAPSHOT},
      {SDL_SCANCODE_RETURN, false, VK_RETURN}, {SDL_SCANCODE_ESCAPE, false, VK_ESCAPE},
      {SDL_SCANCODE_TAB, false, VK_TAB},     {SDL_SCANCODE_BACKSPACE, false, VK_BACK},
      {SDL_SCANCODE_MINUS, false, VK_OEM_MINUS}, {SDL_SCANCODE_GRAVE, false, VK_OEM_3},
      {SDL_SCANCODE_KP_8, true, VK_NUMPAD0 + 8}, {SDL_SCANCODE_KP_8, false, VK_UP},
      {SDL_SCANCODE_KP_0, true, VK_NUMPAD0}, {SDL_SCANCODE_KP_0, false, VK_INSERT},
      {SDL_SCANCODE_KP_PERIOD, true, VK_DECIMAL}, {SDL_SCANCODE_KP_PERIOD, false, VK_DELETE},
      {SDL_SCANCODE_KP_PLUS, false, VK_ADD}, {SDL_SCANCODE_UNKNOWN, false, 0},
  };
  for (auto c : cases)
    EXPECT_EQ(platform_vk_from_scancode(c.sc, c.numLock), c.vk) << SDL_GetScancodeName(c.sc) << c.numLock;
  // Every code fits the 256-entry key table.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++)
    for (bool lock : {false, true}) {
      // Sweeps every scancode with both lock states, so a table entry outside 0..KEY_CODE_COUNT-1
      // fails here rather than indexing past the key table.
      int vk = platform_vk_from_scancode((SDL_Scancode)sc, lock);
      EXPECT_TRUE(vk >= 0 && vk < KEY_CODE_COUNT) << sc;
    }
}

TEST(KeyMap, CharactersFollowShiftCapsAndCtrl) {
  const struct {
    SDL_Keycode sym;
    Uint16 mod;
    // Shift and Caps Lock each uppercase a letter, and together they cancel out; Caps Lock does
    // not shift digits. Ctrl with a letter gives its control code ('c' gives 3), while Ctrl with a
    // digit gives 0. Alt leaves the character alone, and keypad digits need Num Lock.
    int ch;
  } cases[] = {
      {SDLK_a, KMOD_NONE, 'a'},        {SDLK_a, KMOD_LSHIFT, 'A'},   {SDLK_a, KMOD_CAPS, 'A'},
      {SDLK_a, KMOD_CAPS | KMOD_RSHIFT, 'a'},                        {SDLK_c, KMOD_LCTRL, 3},
      {SDLK_a, KMOD_LALT, 'a'},        {SDLK_1, KMOD_NONE, '1'},     {SDLK_1, KMOD_LSHIFT, '!'},
      {SDLK_1, KMOD_CAPS, '1'},        {SDLK_SLASH, KMOD_LSHIFT, '?'}, {SDLK_SPACE, KMOD_NONE, ' '},
      {SDLK_RETURN, KMOD_NONE, '\r'},  {SDLK_BACKSPACE, KMOD_NONE, 8}, {SDLK_ESCAPE, KMOD_NONE, 27},
      {SDLK_KP_5, KMOD_NUM, '5'},      {SDLK_KP_5, KMOD_NONE, 0},    {SDLK_KP_PLUS, KMOD_NONE, '+'},
      {SDLK_F1, KMOD_NONE, 0},         {SDLK_LEFT, KMOD_NONE, 0},    {SDLK_1, KMOD_LCTRL, 0},
      {0xE9 /* a non-ASCII layout key */, KMOD_NONE, 0},
  };
  // The failure message prints the keycode and the modifier mask, which are the two inputs of the
  // lookup.
  for (auto c : cases) EXPECT_EQ(platform_key_character(c.sym, c.mod), c.ch) << c.sym << " " << c.mod;
}

TEST_F(PlatformEvents, MouseButtonsMotionAndWheel) {
  // The flags of this button-down message already include the right button, so flags describe the
  // buttons held after the event.
  ASSERT_EQ(translate(buttonEvent(true, SDL_BUTTON_RIGHT, 12, 34)), 1);
  EXPECT_EQ(msgs[0].type, MSG_BUTTON_DOWN);
  EXPECT_EQ(msgs[0].key, VK_RBUTTON);
  EXPECT_EQ(msgs[0].x, 12);
  EXPECT_EQ(msgs[0].flags & INPUT_RBUTTON, (uint32_t)INPUT_RBUTTON);
  // Middle is pressed while right is still held; the motion below checks that both are remembered.
  ASSERT_EQ(translate(buttonEvent(true, SDL_BUTTON_MIDDLE, 0, 0)), 1);
  EXPECT_EQ(msgs[0].key, VK_MBUTTON);

  // While captured, motion may lie outside the window; the procedure clamps.
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = -20;
  move.motion.y = 5;
  ASSERT_EQ(translate(move), 1);
  EXPECT_EQ(msgs[0].type, MSG_MOUSE_MOVE);
  EXPECT_EQ(msgs[0].x, -20);
  // The motion event carries no button state of its own, so both flags here come from the presses
  // remembered earlier.
  EXPECT_EQ(msgs[0].flags & (INPUT_RBUTTON | INPUT_MBUTTON), (uint32_t)(INPUT_RBUTTON | INPUT_MBUTTON));

  ASSERT_EQ(translate(buttonEvent(false, SDL_BUTTON_RIGHT, 1, 2)), 1);
  EXPECT_EQ(msgs[0].type, MSG_BUTTON_UP);
  EXPECT_EQ(msgs[0].flags & INPUT_RBUTTON, 0u);  // no longer held
  // The first extra button has no message type, so nothing is written.
  EXPECT_EQ(translate(buttonEvent(true, SDL_BUTTON_X1, 1, 2)), 0);

  const struct {
    float precise;
    int y;
    Uint32 direction;
    int delta;
  } wheels[] = {
      {-2.0f, -2, SDL_MOUSEWHEEL_NORMAL, -240}, {0.5f, 0, SDL_MOUSEWHEEL_NORMAL, 60},
      {1.0f, 1, SDL_MOUSEWHEEL_FLIPPED, -120},  {0.0f, 3, SDL_MOUSEWHEEL_NORMAL, 360},
  };
  for (auto w : wheels) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = w.precise;
    e.wheel.y = w.y;
    e.wheel.direction = w.direction;
    // The message position comes from mouseX and mouseY, which the wheel event carries.
    e.wheel.mouseX = 7;
    e.wheel.mouseY = 8;
    ASSERT_EQ(translate(e), 1);
    EXPECT_EQ(msgs[0].type, MSG_MOUSE_WHEEL);
    EXPECT_EQ(msgs[0].wheelDelta, w.delta);
    EXPECT_EQ(msgs[0].x, 7);
  }
  SDL_Event sideways{};
  sideways.type = SDL_MOUSEWHEEL;
  // A purely horizontal scroll has no vertical part, and no message is produced.
  sideways.wheel.x = 1;
  EXPECT_EQ(translate(sideways), 0);
}

TEST_F(PlatformEvents, WindowStatesAndClosing) {
  ASSERT_EQ(translate(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)), 1);
  EXPECT_EQ(msgs[0].type, MSG_ACTIVATE);
  EXPECT_TRUE(msgs[0].activated);
  EXPECT_FALSE(msgs[0].minimised);

  // Minimising yields a size message marked minimised, then an activate message that carries the
  // same mark.
  ASSERT_EQ(translate(windowEvent(SDL_WINDOWEVENT_MINIMIZED)), 2);
  EXPECT_EQ(msgs[0].type, MSG_SIZE);
  EXPECT_TRUE(msgs[0].minimised);
  EXPECT_EQ(msgs[1].type, MSG_ACTIVATE);
  EXPECT_TRUE(msgs[1].minimised);

  ASSERT_EQ(translate(windowEvent(SDL_WINDOWEVENT_RESTORED)), 1);
  EXPECT_EQ(msgs[0].type, MSG_ACTIVATE);
  EXPECT_TRUE(msgs[0].activated);
  EXPECT_FALSE(msgs[0].minimised);
  EXPECT_EQ(translate(windowEvent(SDL_WINDOWEVENT_RESTORED)), 0);  // was not minimised

  // data1 and data2 become the width and height of the size message.
  ASSERT_EQ(translate(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600)), 1);
  EXPECT_EQ(msgs[0].type, MSG_SIZE);
  EXPECT_EQ(msgs[0].width, 800);
  EXPECT_EQ(msgs[0].height, 600);

  ASSERT_EQ(translate(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)), 1);
  EXPECT_FALSE(msgs[0].activated);

  // The window close event and SDL_QUIT both become the same close message, and text input yields
  // none.
  ASSERT_EQ(translate(windowEvent(SDL_WINDOWEVENT_CLOSE)), 1);
  EXPECT_EQ(msgs[0].type, MSG_CLOSE);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(translate(quit), 1);
  EXPECT_EQ(msgs[0].type, MSG_CLOSE);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  EXPECT_EQ(translate(text), 0);
}
