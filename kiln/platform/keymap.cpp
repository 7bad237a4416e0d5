// SDL scancodes to key codes, key characters, and the key-down-now query.
#include <SDL.h>

#include "platform/platform.h"
#include "platform/sdlEvents.h"

namespace {

// Keypad digits and the period give numpad codes with Num Lock on, and the navigation codes
// printed on the keys with it off. -1 means the key is not in this table, and the caller goes on
// to its switch.
int keypadCode(SDL_Scancode sc, bool numLock) {
  struct Pad {
    SDL_Scancode sc;
    int withNumLock, without;
  };
  static const Pad PAD[] = {
      {SDL_SCANCODE_KP_0, VK_NUMPAD0 + 0, VK_INSERT}, {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, VK_END},
      {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, VK_DOWN},   {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, VK_NEXT},
      {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, VK_LEFT},   {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, VK_CLEAR},
      {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, VK_RIGHT},  {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, VK_HOME},
      {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, VK_UP},     {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, VK_PRIOR},
      {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE},
  };
  for (const Pad& p : PAD)
    if (p.sc == sc) return numLock ? p.withNumLock : p.without;
  return -1;
}

// Codes of the scancodes for both Num Lock states, built on first use, for
// the reverse lookup of key-down-now.
int g_codeOf[2][SDL_NUM_SCANCODES];
bool g_codeTableBuilt = false;

// Runs the forward mapping for every scancode in both Num Lock states. Unmapped scancodes store 0,
// which platform_key_down_now never looks for because it rejects codes of 0 or less.
void buildCodeTable() {
  for (int lock = 0; lock < 2; lock++)
    for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++)
      g_codeOf[lock][sc] = platform_vk_from_scancode((SDL_Scancode)sc, lock != 0);
  g_codeTableBuilt = true;
}

}  // namespace

int platform_vk_from_scancode(SDL_Scancode sc, bool numLock) {
  // These ranges follow SDL's consecutive scancodes: SDL_SCANCODE_C is A + 2, giving 'C'. In SDL's
  // order, 1..9 come before 0, so 0 is handled in the switch. F13 maps to VK_F1 + 12 and continues
  // from there.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return VK_F1 + 12 + (sc - SDL_SCANCODE_F13);
  int pad = keypadCode(sc, numLock);
  if (pad >= 0) return pad;
  // Left and right Ctrl, Shift and Alt collapse to one code each; only the GUI keys keep their
  // sides. Any other scancode gives 0.
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
  }
}

uint32_t platform_modifier_flags(uint16_t mod) {
  uint32_t f = 0;
  if (mod & KMOD_SHIFT) f |= INPUT_SHIFT;
  if (mod & KMOD_CTRL) f |= INPUT_CTRL;
  if (mod & KMOD_ALT) f |= INPUT_ALT;
  if (mod & KMOD_CAPS) f |= INPUT_CAPS_LOCK;
  if (mod & KMOD_SCROLL) f |= INPUT_SCROLL_LOCK;
  if (mod & KMOD_NUM) f |= INPUT_NUM_LOCK;
  return f;
}

// Examples: 'a' with Shift gives 'A'. With both Shift and Caps Lock the two cancel out, giving
// 'a'. Ctrl+'c' gives 3. Ctrl+Alt with a letter gives 0.
int platform_key_character(SDL_Keycode sym, uint16_t mod) {
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool caps = (mod & KMOD_CAPS) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool alt = (mod & KMOD_ALT) != 0;
  if (sym >= 'a' && sym <= 'z') {
    if (ctrl && !alt) return (int)(sym - 'a' + 1);  // control characters 1..26
    if (ctrl && alt) return 0;
    return (shift != caps) ? (int)(sym - 'a' + 'A') : (int)sym;
  }
  switch (sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return '\r';
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return '\t';
    case SDLK_ESCAPE: return 27;
    case SDLK_KP_DIVIDE: return '/';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_PLUS: return '+';
    default: break;
  }
  // Keypad digits and the period give characters only with Num Lock on; without it they act as
  // navigation keys and give 0.
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return (mod & KMOD_NUM) ? (int)('1' + (sym - SDLK_KP_1)) : 0;
  if (sym == SDLK_KP_0) return (mod & KMOD_NUM) ? '0' : 0;
  if (sym == SDLK_KP_PERIOD) return (mod & KMOD_NUM) ? '.' : 0;
  // Ctrl with any other key gives no character.
  if (ctrl) return 0;
  if (sym < 32 || sym > 126) return 0;
  if (!shift) return (int)sym;
  // The two strings run in parallel by index: Shift+'2' gives '@' and Shift+';' gives ':'.
  // Printable keys not listed come back unchanged.
  static const char UNSHIFTED[] = "1234567890-=[]\\;',./`";
  static const char SHIFTED[] = "!@#$%^&*()_+{}|:\"<>?~";
  for (int i = 0; UNSHIFTED[i]; i++)
    if (UNSHIFTED[i] == (char)sym) return SHIFTED[i];
  return (int)sym;
}

bool platform_key_down_now(int code) {
  // Mouse buttons are read from SDL's mouse state rather than the keyboard table.
  if (code == VK_LBUTTON || code == VK_RBUTTON || code == VK_MBUTTON) {
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    const Uint32 mask = code == VK_LBUTTON   ? SDL_BUTTON_LMASK
                        : code == VK_RBUTTON ? SDL_BUTTON_RMASK
                                             : SDL_BUTTON_MMASK;
    return (buttons & mask) != 0;
  }
  if (code <= 0 || code >= KEY_CODE_COUNT) return false;
  if (!g_codeTableBuilt) buildCodeTable();
  int numKeys = 0;
  const Uint8* state = SDL_GetKeyboardState(&numKeys);
  // The reverse lookup uses the current Num Lock state. So keypad 8 counts as VK_UP with Num Lock
  // off and as numpad 8 with it on. Any scancode that maps to the code counts, so VK_SHIFT is down
  // when either Shift key is.
  const int lock = (SDL_GetModState() & KMOD_NUM) ? 1 : 0;
  // The loop is bounded by both SDL's reported key count and the table's size.
  for (int sc = 0; sc < numKeys && sc < SDL_NUM_SCANCODES; sc++)
    if (state[sc] && g_codeOf[lock][sc] == code) return true;
  return false;
}
