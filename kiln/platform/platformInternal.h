// State shared between the platform layer's own source units.
#pragma once
#include <SDL.h>

#include "platform/windowMessage.h"

SDL_Window* platformWindow();
WindowProc platformWindowProc();
