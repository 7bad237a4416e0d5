// Message box, process start, URL opening and shared libraries.
#include <SDL.h>
#include <dlfcn.h>
#include <spawn.h>

#include <cstdlib>

#include "platform/platform.h"

extern char** environ;

namespace {
bool envSet(const char* name) { return getenv(name) != nullptr; }
bool envNonEmpty(const char* name) {
  const char* v = getenv(name);
  return v && *v;
}
}  // namespace

// Any value of the variable, even an empty one, suppresses the box; otherwise an X11 or Wayland
// display name must be non-empty.
bool platform_message_box_allowed() {
  // The box blocks until clicked: automated runs and headless runs skip it.
  if (envSet("VALDRUNE_NO_MESSAGEBOX")) return false;
  return envNonEmpty("DISPLAY") || envNonEmpty("WAYLAND_DISPLAY");
}

void platform_message_box(const char* caption, const char* text) {
  if (!platform_message_box_allowed()) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption ? caption : "", text ? text : "", nullptr);
}

// Starts path (not searched in PATH) with itself as the only argument and the current environment,
// without waiting; true means only that the spawn call succeeded.
bool platform_spawn(const char* path) {
  if (!path || !*path) return false;
  char* argv[] = {const_cast<char*>(path), nullptr};
  pid_t pid;
  return posix_spawn(&pid, path, nullptr, nullptr, argv, environ) == 0;
}

void platform_open_url(const char* url) {
  if (url) (void)SDL_OpenURL(url);
}

// RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps the
// library's symbols from resolving later loads.
void* platform_load_library(const char* name) { return name ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr; }

void* platform_library_symbol(void* library, const char* name) {
  return (library && name) ? dlsym(library, name) : nullptr;
}

void platform_free_library(void* library) {
  if (library) dlclose(library);
}
