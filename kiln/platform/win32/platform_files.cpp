// File modification times, full-path resolution, reading regular files and
// the folder operations of the world export, over Win32 and the C runtime.
#include "platform/platform_files.h"

#include <windows.h>

#include <direct.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/appPath.h"

namespace {
// FILETIME counts 100 ns steps since 1601-01-01; the epoch is 1970-01-01.
constexpr int64_t FILETIME_EPOCH_OFFSET = 116444736000000000LL;
constexpr int64_t NANOS_PER_FILETIME_STEP = 100;

int64_t fileTimeNanos(const FILETIME& t) {
  const int64_t steps = (int64_t)(((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime);
  return (steps - FILETIME_EPOCH_OFFSET) * NANOS_PER_FILETIME_STEP;
}
}  // namespace

int64_t platform_file_mtime(const char* path) {
  if (!path || !*path) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 0;
  const int64_t ns = fileTimeNanos(data.ftLastWriteTime);
  // 0 means "cannot be examined": a file really stamped at the epoch still
  // has to read as present.
  return ns != 0 ? ns : 1;
}

bool platform_full_path(const char* name, char* out, int outSize) {
  char cwd[MAX_PATH * 4];
  const char* cwdp = _getcwd(cwd, sizeof cwd);
  return platform_join_path("", name, cwdp, out, outSize);
}

bool platform_read_regular_file(const char* path, long maxBytes, char** data, long* size) {
  *data = nullptr;
  *size = 0;
  if (!path) return false;
  // Others may keep writing or replace the file while we read it.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Only a file on disk: a pipe or a device in its place is unreadable
  // instead of a read that waits for a writer. (A folder does not open.)
  LARGE_INTEGER length;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length) || length.QuadPart < 0 ||
      length.QuadPart > maxBytes) {
    CloseHandle(file);
    return false;
  }
  const long expected = (long)length.QuadPart;
  char* buffer = (char*)malloc((size_t)expected + 1);
  long got = 0;
  bool ok = buffer != nullptr;
  while (ok && got < expected) {
    DWORD n = 0;
    if (!ReadFile(file, buffer + got, DWORD(expected - got), &n, nullptr) || n == 0)
      ok = false;  // shrank or failed while being read
    else
      got += (long)n;
  }
  CloseHandle(file);
  if (!ok) {
    free(buffer);
    return false;
  }
  buffer[got] = 0;
  *data = buffer;
  *size = got;
  return true;
}

bool platform_folder_writable(const char* path) {
  // Windows keeps no write bit on folders; the read-only attribute is what
  // _access reports.
  return path && _access(path, 2) == 0;
}

bool platform_make_unique_folder(char* pattern) {
  const size_t length = pattern ? strlen(pattern) : 0;
  if (length < 6 || strcmp(pattern + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return false;
  }
  static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Names from the counter and the process; a taken one is tried again.
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  uint64_t state = (uint64_t)counter.QuadPart ^ ((uint64_t)GetCurrentProcessId() << 32);
  for (int attempt = 0; attempt < 100; attempt++) {
    uint64_t bits = state;
    for (size_t i = length - 6; i < length; i++) {
      pattern[i] = LETTERS[bits % (sizeof LETTERS - 1)];
      bits /= sizeof LETTERS - 1;
    }
    if (_mkdir(pattern) == 0) return true;
    if (errno != EEXIST) return false;
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  errno = EEXIST;
  return false;
}

bool platform_exchange_folders(const char* a, const char* b) {
  // Windows has no atomic exchange of two names: a moves aside, b takes its
  // place, and a's old contents take b's name. A failure on the way puts
  // back what was moved. The aside name is a new one (a crash between the
  // renames may have left an earlier one behind, with a world in it).
  if (!a || !b || GetFileAttributesA(b) == INVALID_FILE_ATTRIBUTES) {
    errno = ENOENT;
    return false;
  }
  char aside[MAX_PATH * 4];
  bool moved = false;
  for (int n = 0; n < 100 && !moved; n++) {
    const int len = snprintf(aside, sizeof aside, "%s.swap%d", a, n);
    if (len <= 0 || len >= (int)sizeof aside) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (GetFileAttributesA(aside) != INVALID_FILE_ATTRIBUTES) continue;
    if (rename(a, aside) != 0) return false;
    moved = true;
  }
  if (!moved) {
    errno = EEXIST;
    return false;
  }
  if (rename(b, a) != 0) {
    const int e = errno;
    rename(aside, a);
    errno = e;
    return false;
  }
  // a holds b's contents now; should the last step fail, the old contents
  // stay under the aside name and nothing is lost.
  rename(aside, b);
  return true;
}
