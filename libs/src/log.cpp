#include "misc/log.h"

#include <cstdio>
#include <cstdlib>

static ErrorBoxHandler g_errorBoxHandler = nullptr;
static ShutdownHandler g_shutdownHandler = nullptr;
static bool g_inFatal = false;

void setErrorBoxHandler(ErrorBoxHandler handler) { g_errorBoxHandler = handler; }
void setShutdownHandler(ShutdownHandler handler) { g_shutdownHandler = handler; }

void logTextV(const char* fmt, va_list args) { vfprintf(stdout, fmt, args); }

void logText(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  logTextV(fmt, args);
  va_end(args);
}

void logLine(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vfprintf(stdout, fmt, args);
  va_end(args);
  fputc('\n', stdout);
  fflush(stdout);
}

void errorBox(const char* text) {
  logLine("ERROR: %s", text);
  if (g_errorBoxHandler) g_errorBoxHandler(text);
}

void fatal(const char* fmt, ...) {
  // Standard error gets the whole message, the box a truncated copy.
  va_list args;
  va_start(args, fmt);
  fputs("\n\n", stderr);
  va_list copy;
  va_copy(copy, args);
  vfprintf(stderr, fmt, copy);
  va_end(copy);
  fputc('\n', stderr);
  fflush(stdout);
  fflush(stderr);

  char message[FATAL_MESSAGE_SIZE];
  vsnprintf(message, sizeof message, fmt, args);
  va_end(args);
  errorBox(message);

  // A fatal error raised by the shutdown sequence itself must not run the
  // sequence again (it would recurse forever): it only reports and exits.
  if (!g_inFatal) {
    g_inFatal = true;
    if (g_shutdownHandler) g_shutdownHandler();
  }
  fflush(stdout);
  fflush(stderr);
  std::_Exit(FATAL_EXIT_CODE);
}
