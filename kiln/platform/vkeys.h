// The program's key codes (0..255, the classic PC virtual-key numbering) and
// the modifier and button bits carried by window messages and input events.
// Mouse buttons use the codes 1 (left), 2 (right) and 4 (middle).
#pragma once
#include <cstdint>

#if defined(_WIN32) && defined(VK_LBUTTON)
// Included after <windows.h> (only the Win32 backend does that): its VK_
// macros are these very codes.
enum VirtualKey : int {};
#else
enum VirtualKey : int {
  VK_LBUTTON = 0x01,
  VK_RBUTTON = 0x02,
  VK_MBUTTON = 0x04,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_CLEAR = 0x0C,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,  // Alt
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,  // Page Up
  VK_NEXT = 0x22,   // Page Down
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C,  // Print Screen
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  // '0'..'9' = 0x30..0x39 and 'A'..'Z' = 0x41..0x5A are their ASCII codes.
  VK_LWIN = 0x5B,
  VK_RWIN = 0x5C,
  VK_APPS = 0x5D,
  VK_NUMPAD0 = 0x60,  // ..VK_NUMPAD9 = 0x69
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,  // ..VK_F24 = 0x87
  VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_OEM_1 = 0xBA,       // ;:
  VK_OEM_PLUS = 0xBB,    // =+
  VK_OEM_COMMA = 0xBC,   // ,<
  VK_OEM_MINUS = 0xBD,   // -_
  VK_OEM_PERIOD = 0xBE,  // .>
  VK_OEM_2 = 0xBF,       // /?
  VK_OEM_3 = 0xC0,       // `~
  VK_OEM_4 = 0xDB,       // [{
  VK_OEM_5 = 0xDC,       // \|
  VK_OEM_6 = 0xDD,       // ]}
  VK_OEM_7 = 0xDE,       // '"
  VK_OEM_102 = 0xE2,     // the extra key of 102-key keyboards
};
#endif

constexpr int KEY_CODE_COUNT = 256;

// Modifier and button state at the time of a message (input event flags).
enum InputFlag : uint32_t {
  INPUT_SHIFT = 0x1,
  INPUT_CTRL = 0x2,
  INPUT_ALT = 0x4,
  INPUT_CAPS_LOCK = 0x8,
  INPUT_SCROLL_LOCK = 0x10,
  INPUT_NUM_LOCK = 0x20,
  INPUT_REPEAT = 0x40,  // a key-down from auto-repeat
  INPUT_LBUTTON = 0x80,
  INPUT_RBUTTON = 0x100,
  INPUT_MBUTTON = 0x200,
};
