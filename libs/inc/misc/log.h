// Logging and fatal errors.
//
// Every diagnostic is one line on standard output, flushed at once: no levels,
// no log file. Every unrecoverable condition goes through fatal(), which prints
// the message on standard error, shows an error box, runs the program's
// shutdown sequence and exits with FATAL_EXIT_CODE. ASSERT stays active in
// every build and ends the program through fatal().
//
// This layer knows nothing of windows: the program installs the error box and
// its shutdown sequence as handlers (setErrorBoxHandler, setShutdownHandler).
#pragma once
#include <cstdarg>

constexpr int FATAL_EXIT_CODE = 100;
constexpr int FATAL_MESSAGE_SIZE = 4096;  // the box text; standard error gets the whole message

// One line: the formatted text and a line feed on stdout, flushed.
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same text without line feed and without flush.
void logText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logTextV(const char* fmt, va_list args);

// Logs "ERROR: <text>" and shows the error box through the installed handler
// (none installed: only the log line). Returns when the box is closed.
void errorBox(const char* text);

[[noreturn]] void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

using ErrorBoxHandler = void (*)(const char* text);
using ShutdownHandler = void (*)();
void setErrorBoxHandler(ErrorBoxHandler handler);
void setShutdownHandler(ShutdownHandler handler);

#define ASSERT(cond)                                                        \
  do {                                                                      \
    if (!(cond)) fatal("%s(%d): failed ASSERT(%s)", __FILE__, __LINE__, #cond); \
  } while (0)
