// Translation of SDL events into window messages and SDL scancodes into the
// program's key codes. Part of the platform layer; tests of the layer use it
// to feed synthetic SDL events.
#pragma once
#include <SDL.h>

#include "platform/windowMessage.h"

// One SDL event gives at most this many messages (minimising: size + activate).
constexpr int MAX_MESSAGES_PER_EVENT = 2;

// Translates one event; returns the number of messages written to out.
int platform_translate_event(const SDL_Event& event, WindowMessage* out);
// Forgets the tracked button, focus and minimised states (tests).
void platform_reset_event_state();

// The key code of a scancode; keypad keys depend on Num Lock as on a PC.
// 0 for keys without a code.
int platform_vk_from_scancode(SDL_Scancode scancode, bool numLock);
// The character a key produces under the modifier state (US shift rules for
// punctuation), 0 if none.
int platform_key_character(SDL_Keycode sym, uint16_t mod);
// The InputFlag modifier bits of an SDL modifier state.
uint32_t platform_modifier_flags(uint16_t mod);
