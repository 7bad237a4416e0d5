// Application directory from the module file name, and data-file path
// resolution with the Windows rules (drive letters, backslashes).
#include "platform/appPath.h"

#include <windows.h>

#include <direct.h>

#include <cstring>
#include <string>
#include <vector>

#include "misc/streams.h"

namespace {

char g_appDir[APP_PATH_SIZE];
bool g_appDirKnown = false;

bool copyOut(const std::string& s, char* out, int outSize) {
  if (!out || outSize <= 0) return false;
  if ((int)s.size() >= outSize) {
    out[0] = 0;
    return false;
  }
  memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }
bool hasDrive(const std::string& s) { return s.size() >= 2 && s[1] == ':'; }

// The root of an absolute path: "C:\" for a drive, "\\server\share\" for a
// network name; its length in the text, or 0 when the path has none.
size_t rootLength(const std::string& s) {
  if (hasDrive(s) && s.size() >= 3 && isSeparator(s[2])) return 3;
  if (s.size() >= 2 && isSeparator(s[0]) && isSeparator(s[1])) {
    // \\server\share: the root takes both names.
    size_t i = 2;
    for (int names = 0; names < 2 && i <= s.size(); names++) {
      while (i < s.size() && !isSeparator(s[i])) i++;
      if (i < s.size()) i++;
    }
    return i;
  }
  return 0;
}

// Collapses repeated separators, "." and ".." after the root; ".." at the
// root stays at the root. A trailing separator is kept. Every slash becomes
// a backslash.
std::string normalise(const std::string& path) {
  const size_t root = rootLength(path);
  std::string head = path.substr(0, root);
  for (char& c : head)
    if (c == '/') c = '\\';
  if (!head.empty() && head.back() != '\\') head += '\\';
  std::vector<std::string> parts;
  size_t i = root;
  while (i < path.size()) {
    size_t j = i;
    while (j < path.size() && !isSeparator(path[j])) j++;
    std::string seg = path.substr(i, j - i);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string result = head;
  for (size_t k = 0; k < parts.size(); k++) result += (k ? "\\" : "") + parts[k];
  const bool trailing = path.size() > root && (isSeparator(path.back()) || path.ends_with("\\.") ||
                                               path.ends_with("/.") || path.ends_with("\\..") ||
                                               path.ends_with("/.."));
  if (trailing && !parts.empty()) result += "\\";
  return result;
}

// Makes a joined name absolute against the working directory cwd (itself
// absolute, "C:\..." or "\\server\share\..."): "\name" is taken on cwd's
// drive, "D:name" in cwd when cwd is on D: and at D:'s root otherwise.
bool makeAbsolute(const std::string& joined, const char* cwd, std::string* out) {
  if (rootLength(joined) > 0) {
    *out = joined;
    return true;
  }
  const std::string base = cwd ? cwd : "";
  const size_t baseRoot = rootLength(base);
  if (baseRoot == 0) return false;
  if (!joined.empty() && isSeparator(joined[0])) {
    *out = base.substr(0, baseRoot) + joined.substr(1);
  } else if (hasDrive(joined)) {
    const bool sameDrive = hasDrive(base) && toupper((unsigned char)base[0]) == toupper((unsigned char)joined[0]);
    *out = sameDrive ? base + "\\" + joined.substr(2) : joined.substr(0, 2) + "\\" + joined.substr(2);
  } else {
    *out = base + "\\" + joined;
  }
  return true;
}

}  // namespace

const char* platform_app_dir() {
  if (g_appDirKnown) return g_appDir;
  g_appDirKnown = true;
  g_appDir[0] = 0;
  char exe[APP_PATH_SIZE];
  const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
  // A name that fills the whole buffer may have been cut: treat it as unknown.
  if (n == 0 || n >= sizeof exe) return g_appDir;
  exe[n] = 0;
  // Cut after the last backslash, slash or drive colon.
  char* cut = nullptr;
  for (char* c = exe; *c; c++)
    if (*c == '\\' || *c == '/' || *c == ':') cut = c;
  if (!cut) return g_appDir;
  cut[1] = 0;
  memcpy(g_appDir, exe, strlen(exe) + 1);
  return g_appDir;
}

bool platform_join_path(const char* dir, const char* name, const char* cwd, char* out, int outSize) {
  // A name starting with a separator or with a drive ("C:") is kept as it is.
  std::string joined;
  if (!name || !*name)
    joined = dir ? dir : "";
  else if (isSeparator(name[0]) || (name[0] && name[1] == ':'))
    joined = name;
  else
    joined = std::string(dir ? dir : "") + name;
  std::string absolute;
  if (joined.empty() || !makeAbsolute(joined, cwd, &absolute)) {
    // No working directory to resolve against: the joined text is used
    // unchanged, with backslashes.
    for (char& c : joined)
      if (c == '/') c = '\\';
    return copyOut(joined, out, outSize);
  }
  return copyOut(normalise(absolute), out, outSize);
}

bool platform_resolve_path(const char* name, char* out, int outSize) {
  char cwd[MAX_PATH * 4];
  const char* cwdp = _getcwd(cwd, sizeof cwd);
  return platform_join_path(platform_app_dir(), name, cwdp, out, outSize);
}

void platform_install_path_resolver() { setPathResolver(platform_resolve_path); }
