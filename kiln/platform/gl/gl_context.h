// The OpenGL 4.5 core context of the render layer, on an SDL window.
//
// The render layer talks to the window system only through these calls, so it
// never includes SDL itself. Windows are passed around as opaque pointers
// (an SDL_Window*).
#pragma once
#include <cstdint>

// Creates a GL 4.5 core context on the window and makes it current; with
// software set, explicitly a non-accelerated one (else whatever the driver
// offers first). Logs the reason and returns false on failure.
bool gl_context_create(void* window, bool software = false);
// Destroys the context (if any). Safe to call when none exists.
void gl_context_destroy();
// Forgets the context without a call to the driver: its display connection
// is gone, and with it everything the context held.
void gl_context_abandon();
bool gl_context_exists();
// Whether the context is current on this thread (destroying its window
// un-currents it, and it cannot be made current again).
bool gl_context_current();
void* gl_context_window();

// The address of a GL entry point of the current context, null when the
// driver does not offer it (the render layer's loader asks for each one).
using GlProc = void (*)();
GlProc gl_proc_address(const char* name);

// Shows the back buffer of the default framebuffer.
void gl_swap();
// 1: wait for vertical blank, 0: immediate. Returns false when refused.
bool gl_set_swap_interval(int interval);

// Size of the window's drawable area in pixels.
void gl_drawable_size(int* w, int* h);
// Size of the desktop display mode the window is on.
void gl_display_size(int* w, int* h);
// Screen position of the window's client origin.
void gl_window_origin(int* x, int* y);
// Switches desktop fullscreen on or off; leaving it gives the window the
// size w x h. Returns false when the window system refuses.
bool gl_set_fullscreen(bool fullscreen, int w, int h);

// The renderer's video memory in MB as the Mesa renderer query reports it
// (GLX_MESA_query_renderer on a GLX context); false where it is not offered.
bool gl_renderer_video_memory_mb(uint32_t* mb);

// The program's own directory with a trailing '/' ("" when unknown).
const char* gl_app_dir();

// A hidden window of w x h with the GL attributes of the main window, for
// tests. Returns the window or null.
void* gl_test_window_create(int w, int h);
void gl_test_window_destroy(void* window);
void gl_test_window_move(void* window, int x, int y);
