// Message box, process start, URL opening and shared libraries.
#include <windows.h>

#include <process.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

bool platform_message_box_allowed() {
  // The box blocks until clicked: automated runs skip it. Windows always has
  // a desktop to show it on.
  return getenv("VALDRUNE_NO_MESSAGEBOX") == nullptr;
}

void platform_message_box(const char* caption, const char* text) {
  if (!platform_message_box_allowed()) return;
  // No owner window, the error icon and an OK button.
  MessageBoxA(nullptr, text ? text : "", caption ? caption : "", MB_OK | MB_ICONERROR);
}

bool platform_spawn(const char* path) {
  if (!path || !*path) return false;
  // The C runtime's spawn in no-wait mode: the new process gets our
  // environment and working directory, and its only argument is its own path.
  // _spawnl joins its arguments with spaces, so a path with spaces is quoted
  // as the argument (the program name itself is taken as given).
  const bool needsQuotes = strpbrk(path, " \t") != nullptr;
  char quoted[MAX_PATH * 4];
  const char* arg0 = path;
  if (needsQuotes) {
    const int n = snprintf(quoted, sizeof quoted, "\"%s\"", path);
    if (n <= 0 || n >= (int)sizeof quoted) return false;
    arg0 = quoted;
  }
  return _spawnl(_P_NOWAIT, path, arg0, nullptr) != -1;
}

void platform_open_url(const char* url) {
  // Failure (no browser) is ignored.
  if (url) ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL);
}

void* platform_load_library(const char* name) {
  if (!name) return nullptr;
  // A missing library must not bring up the system's "cannot find" box.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(name);
  SetErrorMode(oldMode);
  return (void*)module;
}

void* platform_library_symbol(void* library, const char* name) {
  return (library && name) ? (void*)GetProcAddress((HMODULE)library, name) : nullptr;
}

void platform_free_library(void* library) {
  if (library) FreeLibrary((HMODULE)library);
}
