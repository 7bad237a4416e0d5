// Helpers for script tests: a temporary program folder with real script files,
// reading root-table values back, and capturing what the machine prints.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "script/sqbind.h"

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
struct TempFolder {
  fs::path dir;

  TempFolder() {
    std::random_device rd;
    for (;;) {
      dir = fs::temp_directory_path() / ("valdrune_script_" + std::to_string(rd()) + std::to_string(rd()));
      if (fs::create_directory(dir)) break;
    }
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The folder with a trailing '/', as the program folder is given.
  std::string folder() const { return dir.string() + "/"; }
  // In the system's own form (backslashes on Windows), as resolved paths are.
  std::string path(const std::string& name) const { return (dir / name).make_preferred().string(); }

  std::string write(const std::string& name, const std::string& text) const {
    fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    return p.string();
  }
  // Moves the file's modification time by the given seconds, so that a change
  // is seen whatever the file system's time resolution.
  void shiftTime(const std::string& name, int seconds) const {
    fs::path p = dir / name;
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(seconds));
  }
};

// Root-table reads for checking what scripts did.
inline bool rootHas(HSQUIRRELVM vm, const char* name) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  const bool found = SQ_SUCCEEDED(sq_get(vm, -2));
  sq_pop(vm, found ? 2 : 1);
  return found;
}

inline long long rootInt(HSQUIRRELVM vm, const char* name, long long missing = -1) {
  long long result = missing;
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  if (SQ_SUCCEEDED(sq_get(vm, -2))) {
    SQInteger i = 0;
    if (SQ_SUCCEEDED(sq_getinteger(vm, -1, &i))) result = i;
    sq_pop(vm, 1);
  }
  sq_pop(vm, 1);
  return result;
}

inline double rootFloat(HSQUIRRELVM vm, const char* name) {
  double result = -1e30;
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  if (SQ_SUCCEEDED(sq_get(vm, -2))) {
    SQFloat f = 0;
    if (SQ_SUCCEEDED(sq_getfloat(vm, -1, &f))) result = f;
    sq_pop(vm, 1);
  }
  sq_pop(vm, 1);
  return result;
}

inline std::string rootString(HSQUIRRELVM vm, const char* name) {
  std::string result = "<missing>";
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  if (SQ_SUCCEEDED(sq_get(vm, -2))) {
    const SQChar* s = nullptr;
    if (SQ_SUCCEEDED(sq_getstring(vm, -1, &s))) result = s;
    sq_pop(vm, 1);
  }
  sq_pop(vm, 1);
  return result;
}

// Captures standard output (where the machine prints) for one block.
struct StdoutCapture {
  bool active = true;
  StdoutCapture() { testing::internal::CaptureStdout(); }
  std::string take() {
    active = false;
    return testing::internal::GetCapturedStdout();
  }
  ~StdoutCapture() {
    if (active) testing::internal::GetCapturedStdout();
  }
};
