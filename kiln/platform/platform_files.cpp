// File modification times and full-path resolution.
#include "platform/platform_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/appPath.h"

int64_t platform_file_mtime(const char* path) {
  if (!path || !*path) return 0;
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  const int64_t ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + (int64_t)st.st_mtim.tv_nsec;
  // 0 means "cannot be examined": a file really stamped at the epoch still
  // has to read as present.
  return ns != 0 ? ns : 1;
}

bool platform_full_path(const char* name, char* out, int outSize) {
  char cwd[4096];
  const char* cwdp = getcwd(cwd, sizeof cwd);
  return platform_join_path("", name, cwdp, out, outSize);
}
