// File modification times and full-path resolution.
#include "platform/platform_files.h"

#include <errno.h>
#include <stdio.h>  // renameat2
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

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

bool platform_read_regular_file(const char* path, long maxBytes, char** data, long* size) {
  *data = nullptr;
  *size = 0;
  if (!path) return false;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > maxBytes) {
    close(fd);
    return false;
  }
  const long expected = (long)st.st_size;
  char* buffer = (char*)malloc((size_t)expected + 1);
  long got = 0;
  bool ok = buffer != nullptr;
  while (ok && got < expected) {
    const ssize_t n = read(fd, buffer + got, (size_t)(expected - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;  // shrank or failed while being read
    else got += n;
  }
  close(fd);
  if (!ok) {
    free(buffer);
    return false;
  }
  buffer[got] = 0;
  *data = buffer;
  *size = got;
  return true;
}

bool platform_folder_writable(const char* path) { return path && access(path, W_OK) == 0; }

bool platform_make_unique_folder(char* pattern) {
  if (!mkdtemp(pattern)) return false;
  // mkdtemp makes the folder private (0700); it is to be an ordinary one.
  const mode_t mask = umask(0);
  umask(mask);
  if (chmod(pattern, 0777 & ~mask) != 0) {
    const int e = errno;
    rmdir(pattern);
    errno = e;
    return false;
  }
  return true;
}

bool platform_exchange_folders(const char* a, const char* b) {
  return renameat2(AT_FDCWD, b, AT_FDCWD, a, RENAME_EXCHANGE) == 0;
}
