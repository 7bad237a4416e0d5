// Typed per-user settings in $XDG_CONFIG_HOME, with registry semantics.
#include "platform/settingsStore.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* STORE_FILE = "settings";
constexpr const char* KEY_ROOT = "SOFTWARE";
constexpr long MAX_STORE_BYTES = 64 * 1024;  // far beyond any real store; larger = corrupt

struct StoredValue {
  std::string name;
  int type = 0;
  std::string text;  // the value as written after "type:"
};

struct TypeTag {
  const char* tag;
  int type;
};
constexpr TypeTag TYPE_TAGS[] = {{"dword", SETTINGS_VALUE_DWORD}, {"sz", SETTINGS_VALUE_SZ}, {"binary", 3}};

bool folderForKey(const char* key, std::string* folder) {
  std::string base;
  const char* xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;  // relative values are ignored, as the XDG rules say
  } else {
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') return false;
    base = std::string(home) + "/.config";
  }
  if (!key) return false;
  // "SOFTWARE\Maker\Product" -> "Maker/Product".
  const size_t rootLen = strlen(KEY_ROOT);
  if (strncasecmp(key, KEY_ROOT, rootLen) == 0 && key[rootLen] == '\\') key += rootLen + 1;
  std::string rel;
  std::string seg;
  for (const char* p = key;; p++) {
    if (*p == '\\' || *p == 0) {
      // Every part must be a plain folder name: nothing may escape the base.
      if (seg.empty() || seg == "." || seg == ".." || seg.find('/') != std::string::npos) return false;
      rel += "/" + seg;
      seg.clear();
      if (*p == 0) break;
    } else {
      seg += *p;
    }
  }
  *folder = base + rel;
  return true;
}

bool parseHex32(const std::string& s, uint32_t* out) {
  if (s.empty() || s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + (uint32_t)d;
  }
  *out = v;
  return true;
}

bool validBinary(const std::string& s) {
  if (s.size() % 2) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

enum class LoadResult { OK, MISSING, CORRUPT };

// Checks a store's text; any malformed line makes it corrupt.
LoadResult parseStore(const std::string& data, std::vector<StoredValue>* values) {
  values->clear();
  if ((long)data.size() > MAX_STORE_BYTES || data.find('\0') != std::string::npos) return LoadResult::CORRUPT;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) return LoadResult::CORRUPT;
    const size_t colon = line.find(':', eq + 1);
    if (colon == std::string::npos) return LoadResult::CORRUPT;
    StoredValue v;
    v.name = line.substr(0, eq);
    const std::string tag = line.substr(eq + 1, colon - eq - 1);
    v.text = line.substr(colon + 1);
    for (const TypeTag& t : TYPE_TAGS)
      if (tag == t.tag) v.type = t.type;
    uint32_t dummy;
    if (v.type == 0) return LoadResult::CORRUPT;
    if (v.type == SETTINGS_VALUE_DWORD && !parseHex32(v.text, &dummy)) return LoadResult::CORRUPT;
    if (v.type == 3 && !validBinary(v.text)) return LoadResult::CORRUPT;
    for (const StoredValue& o : *values)  // names are unique, compared without case
      if (strcasecmp(o.name.c_str(), v.name.c_str()) == 0) return LoadResult::CORRUPT;
    values->push_back(v);
  }
  return LoadResult::OK;
}

// Reads and checks the whole store. The file is opened without blocking and
// must be a regular file: a named pipe or a device in its place would hang
// the reader, so it counts as corrupt (and a write replaces it).
LoadResult loadStore(const std::string& path, std::vector<StoredValue>* values) {
  values->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? LoadResult::MISSING : LoadResult::CORRUPT;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_STORE_BYTES) {
    close(fd);
    return LoadResult::CORRUPT;
  }
  std::string data;
  char buf[4096];
  bool readError = false;
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = true;
    if (n <= 0) break;
    data.append(buf, size_t(n));
    if ((long)data.size() > MAX_STORE_BYTES) break;  // grew while being read
  }
  close(fd);
  if (readError) return LoadResult::CORRUPT;
  return parseStore(data, values);
}

bool makeFolders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); i++) {
    if (i == folder.size() || folder[i] == '/') {
      std::string part = folder.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr const char* TEMP_SUFFIX = ".tmp.";  // STORE_FILE + TEMP_SUFFIX + six mkstemp characters

// Writers of one folder take turns: each holds an exclusive lock on the
// folder itself while it writes, so a temporary file of ours seen by the
// holder can only be left over from a writer that was killed, and is removed.
// The lock goes with the process, however it ends.
int lockFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

void removeStaleTemporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const std::string prefix = std::string(STORE_FILE) + TEMP_SUFFIX;
  while (const dirent* e = readdir(dir)) {
    if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0 && strlen(e->d_name) == prefix.size() + 6)
      unlinkat(dirfd(dir), e->d_name, 0);
  }
  closedir(dir);
}

const char* tagOf(int type) {
  for (const TypeTag& t : TYPE_TAGS)
    if (t.type == type) return t.tag;
  return "binary";
}

}  // namespace

int platform_settings_parse(const char* data, size_t size) {
  std::vector<StoredValue> values;
  if (parseStore(std::string(data, size), &values) != LoadResult::OK) return -1;
  return (int)values.size();
}

namespace {

// Replaces the store with one holding the value; the caller holds the folder lock.
bool writeStoreLocked(const std::string& path, const char* name, uint32_t value) {
  // Keep the other values of a readable store; a corrupt one is replaced.
  std::vector<StoredValue> values;
  if (loadStore(path, &values) != LoadResult::OK) values.clear();
  char hex[16];
  snprintf(hex, sizeof hex, "%08x", value);
  bool replaced = false;
  for (StoredValue& v : values) {
    if (strcasecmp(v.name.c_str(), name) == 0) {
      v.type = SETTINGS_VALUE_DWORD;
      v.text = hex;
      replaced = true;
    }
  }
  if (!replaced) values.push_back({name, SETTINGS_VALUE_DWORD, hex});

  std::string text;
  for (const StoredValue& v : values) text += v.name + "=" + tagOf(v.type) + ":" + v.text + "\n";

  std::string tmp = path + TEMP_SUFFIX + "XXXXXX";
  std::vector<char> tmpName(tmp.begin(), tmp.end());
  tmpName.push_back(0);
  int fd = mkstemp(tmpName.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) ok = false;
    else done += (size_t)w;
  }
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(tmpName.data(), path.c_str()) == 0;
  if (!ok) unlink(tmpName.data());
  return ok;
}

}  // namespace

bool platform_settings_path(const char* key, char* out, int outSize) {
  std::string folder;
  if (!out || outSize <= 0 || !folderForKey(key, &folder)) return false;
  std::string path = folder + "/" + STORE_FILE;
  if ((int)path.size() >= outSize) return false;
  memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

bool platform_settings_read_dword(const char* key, const char* name, uint32_t* value) {
  std::string folder;
  if (!name || !value || !folderForKey(key, &folder)) return false;
  std::vector<StoredValue> values;
  if (loadStore(folder + "/" + STORE_FILE, &values) != LoadResult::OK) return false;
  for (const StoredValue& v : values) {
    if (strcasecmp(v.name.c_str(), name) != 0) continue;
    if (v.type != SETTINGS_VALUE_DWORD) return false;
    return parseHex32(v.text, value);
  }
  return false;
}

bool platform_settings_write_dword(const char* key, const char* name, uint32_t value) {
  std::string folder;
  if (!name || !*name || strpbrk(name, "=\n\r") || !folderForKey(key, &folder)) return false;
  if (!makeFolders(folder)) return false;
  const std::string path = folder + "/" + STORE_FILE;
  const int lock = lockFolder(folder);
  if (lock < 0) return false;
  removeStaleTemporaries(folder);
  const bool ok = writeStoreLocked(path, name, value);
  close(lock);
  return ok;
}
