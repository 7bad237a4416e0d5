// The event pump: SDL events become the window messages the window procedure
// expects, one SDL event at a time.
#include <cmath>

#include "platform/platform.h"
#include "platform/platformInternal.h"
#include "platform/sdlEvents.h"

namespace {

// One notch of wheel movement corresponds to this delta.
constexpr int WHEEL_DELTA = 120;  // one notch

// Tracked from the events themselves so that a message carries the button
// and window state at its own time, not the state when it is processed.
uint32_t g_buttons = 0;
bool g_focused = false;
bool g_minimised = false;

int buttonCode(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return VK_LBUTTON;
    case SDL_BUTTON_RIGHT: return VK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return VK_MBUTTON;
    default: return 0;
  }
}

// Every code other than left or right maps to middle; it is only called with the non-zero codes
// from buttonCode.
uint32_t buttonFlag(int code) {
  return code == VK_LBUTTON ? INPUT_LBUTTON : code == VK_RBUTTON ? INPUT_RBUTTON : INPUT_MBUTTON;
}

// Records focus and minimised state as they stand at this event.
WindowMessage activateMessage() {
  WindowMessage m;
  m.type = MSG_ACTIVATE;
  m.activated = g_focused;
  m.minimised = g_minimised;
  return m;
}

int translateWindowEvent(const SDL_WindowEvent& w, WindowMessage* out) {
  switch (w.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      out[0].type = MSG_SIZE;
      out[0].width = w.data1;
      out[0].height = w.data2;
      out[0].minimised = g_minimised;
      return 1;
    // Minimising sends a size message whose width and height stay 0 from the reset, followed by an
    // activate message.
    case SDL_WINDOWEVENT_MINIMIZED:
      g_minimised = true;
      out[0].type = MSG_SIZE;
      out[0].minimised = true;
      out[1] = activateMessage();
      return 2;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      // Restoring or maximising a window that is not minimised sends nothing; only leaving the
      // minimised state sends an activate.
      if (!g_minimised) return 0;
      g_minimised = false;
      out[0] = activateMessage();
      return 1;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      g_focused = true;
      out[0] = activateMessage();
      return 1;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      g_focused = false;
      out[0] = activateMessage();
      return 1;
    case SDL_WINDOWEVENT_EXPOSED:
      out[0].type = MSG_PAINT;
      return 1;
    case SDL_WINDOWEVENT_CLOSE:
      out[0].type = MSG_CLOSE;
      return 1;
    default:
      return 0;
  }
}

int translateKey(const SDL_KeyboardEvent& k, bool down, WindowMessage* out) {
  const SDL_Keysym& ks = k.keysym;
  // The NumLock state is passed so that the scancode mapping can depend on it.
  const int code = platform_vk_from_scancode(ks.scancode, (ks.mod & KMOD_NUM) != 0);
  // Keys without a code produce no message.
  if (code == 0) return 0;
  const bool alt = (ks.mod & KMOD_ALT) != 0;
  const bool ctrl = (ks.mod & KMOD_CTRL) != 0;
  // Keys pressed while Alt is held (without Ctrl), Alt itself and F10 are
  // "system" keys: Alt+F4 and Alt+Enter are recognised among them.
  const bool sys = (alt && !ctrl) || code == VK_F10 || (code == VK_MENU && !ctrl);
  WindowMessage& m = out[0];
  m.type = down ? (sys ? MSG_SYS_KEY_DOWN : MSG_KEY_DOWN) : (sys ? MSG_SYS_KEY_UP : MSG_KEY_UP);
  m.key = code;
  m.scanCode = ks.scancode;
  m.repeat = down && k.repeat != 0;
  // Keyboard modifiers come from this event; mouse buttons come from the state tracked across
  // earlier button events.
  m.flags = platform_modifier_flags(ks.mod) | g_buttons;
  m.character = platform_key_character(ks.sym, ks.mod);
  return 1;
}

}  // namespace

// Clears the tracked state so that later messages do not report buttons, focus or minimising from
// before the reset.
void platform_reset_event_state() {
  g_buttons = 0;
  g_focused = false;
  g_minimised = false;
}

int platform_translate_event(const SDL_Event& e, WindowMessage* out) {
  // Every slot is reset, so fields a translation does not set keep their defaults.
  for (int i = 0; i < MAX_MESSAGES_PER_EVENT; i++) out[i] = WindowMessage{};
  // Mouse messages take the modifier state current in SDL, not one carried by the event.
  const uint32_t mods = platform_modifier_flags((uint16_t)SDL_GetModState());
  switch (e.type) {
    case SDL_QUIT:  // a signal or the session asks the program to end
      out[0].type = MSG_CLOSE;
      return 1;
    case SDL_WINDOWEVENT:
      return translateWindowEvent(e.window, out);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return translateKey(e.key, e.type == SDL_KEYDOWN, out);
    case SDL_MOUSEMOTION:
      out[0].type = MSG_MOUSE_MOVE;
      out[0].x = e.motion.x;
      out[0].y = e.motion.y;
      out[0].flags = mods | g_buttons;
      return 1;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int code = buttonCode(e.button.button);
      if (code == 0) return 0;
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // The state is updated before the flags are built, so a down message includes its own button
      // and an up message does not.
      if (down)
        g_buttons |= buttonFlag(code);
      else
        g_buttons &= ~buttonFlag(code);
      out[0].type = down ? MSG_BUTTON_DOWN : MSG_BUTTON_UP;
      out[0].key = code;
      out[0].x = e.button.x;
      out[0].y = e.button.y;
      out[0].flags = mods | g_buttons;
      return 1;
    }
    case SDL_MOUSEWHEEL: {
      // The fractional amount is preferred when present: half a notch gives 60.
      float notches = e.wheel.preciseY != 0.0f ? e.wheel.preciseY : (float)e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      const int delta = (int)std::lround(notches * WHEEL_DELTA);
      // A wheel event whose vertical amount rounds to 0 produces no message.
      if (delta == 0) return 0;  // horizontal scrolling only
      out[0].type = MSG_MOUSE_WHEEL;
      out[0].wheelDelta = delta;
      out[0].x = e.wheel.mouseX;
      out[0].y = e.wheel.mouseY;
      out[0].flags = mods | g_buttons;
      return 1;
    }
    default:
      return 0;
  }
}

void platform_pump_messages() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event e;
  WindowMessage msgs[MAX_MESSAGES_PER_EVENT];
  while (SDL_PollEvent(&e)) {
    const int n = platform_translate_event(e, msgs);
    // The procedure is read again for each event; without one, the messages are dropped.
    WindowProc proc = platformWindowProc();
    for (int i = 0; i < n && proc; i++) proc(msgs[i]);
  }
}

bool platform_wait_messages(int timeoutMs) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  // A negative timeout becomes 0, which only checks the queue.
  if (timeoutMs < 0) timeoutMs = 0;
  // A null event leaves the event in the queue for the pump.
  return SDL_WaitEventTimeout(nullptr, timeoutMs) == 1;
}
