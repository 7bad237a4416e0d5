// What the window system's GL driver reports about the renderer; kept apart
// from gl_context.cpp because the GLX declarations and SDL's own GL headers
// do not mix.
#include <SDL.h>
#include <epoxy/glx.h>

#include <cstring>

#include "platform/gl/gl_context.h"

bool gl_renderer_video_memory_mb(uint32_t* mb) {
  // Only a GLX context on X11 has the renderer query; SDL may also run GL
  // over EGL, where there is no such query.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || strcmp(driver, "x11") != 0 || !SDL_GL_GetCurrentContext()) return false;
  Display* display = glXGetCurrentDisplay();
  if (!display || !glXGetCurrentContext()) return false;
  if (!epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_query_renderer")) return false;
  unsigned int value = 0;
  if (!glXQueryCurrentRendererIntegerMESA(GLX_RENDERER_VIDEO_MEMORY_MESA, &value) || value == 0) return false;
  *mb = value;
  return true;
}
