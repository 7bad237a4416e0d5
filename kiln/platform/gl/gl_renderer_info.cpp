// What the window system's GL driver reports about the renderer: Mesa's
// renderer query of GLX (GLX_MESA_query_renderer). The few GLX entry points
// are looked up at run time, like the render layer's GL functions, so no GL
// or GLX library is linked.
#include <SDL.h>
#include <X11/Xlib.h>

#include <cstring>

#include "platform/gl/gl_context.h"

namespace {

constexpr int GLX_RENDERER_VIDEO_MEMORY_MESA = 0x8187;

using GetCurrentDisplayFn = Display* (*)();
using GetCurrentContextFn = void* (*)();
using QueryExtensionsStringFn = const char* (*)(Display*, int);
using QueryRendererIntegerFn = int (*)(int, unsigned int*);

template <typename Fn>
Fn glxFunction(const char* name) {
  return reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
}

// Whether the space-separated list holds the name as a whole word.
bool listHas(const char* list, const char* name) {
  const size_t n = strlen(name);
  for (const char* p = strstr(list, name); p; p = strstr(p + n, name))
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

}  // namespace

bool gl_renderer_video_memory_mb(uint32_t* mb) {
  // Only a GLX context on X11 has the renderer query; SDL may also run GL
  // over EGL, where there is no such query.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || strcmp(driver, "x11") != 0 || !SDL_GL_GetCurrentContext()) return false;
  auto getDisplay = glxFunction<GetCurrentDisplayFn>("glXGetCurrentDisplay");
  auto getContext = glxFunction<GetCurrentContextFn>("glXGetCurrentContext");
  auto queryExtensions = glxFunction<QueryExtensionsStringFn>("glXQueryExtensionsString");
  if (!getDisplay || !getContext || !queryExtensions) return false;
  Display* display = getDisplay();
  if (!display || !getContext()) return false;
  const char* extensions = queryExtensions(display, DefaultScreen(display));
  // Asked for only once the extension is offered: a GLX address query
  // answers for any name, offered or not.
  if (!extensions || !listHas(extensions, "GLX_MESA_query_renderer")) return false;
  auto queryInteger = glxFunction<QueryRendererIntegerFn>("glXQueryCurrentRendererIntegerMESA");
  unsigned int value = 0;
  if (!queryInteger || !queryInteger(GLX_RENDERER_VIDEO_MEMORY_MESA, &value) || value == 0) return false;
  *mb = value;
  return true;
}
