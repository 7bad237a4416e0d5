// Application directory from /proc/self/exe and data-file path resolution.
#include "platform/appPath.h"

#include <unistd.h>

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

// Collapses repeated slashes, "." and ".." of an absolute path; ".." at the
// root stays at the root. A trailing slash is kept.
std::string normalise(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string seg = path.substr(i, j - i);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string result;
  for (const std::string& p : parts) result += "/" + p;
  const bool trailing = !path.empty() && (path.back() == '/' || path.ends_with("/.") ||
                                          path.ends_with("/..") || path == "." || path == "..");
  if (result.empty() || trailing) result += "/";
  return result;
}

}  // namespace

const char* platform_app_dir() {
  if (g_appDirKnown) return g_appDir;
  g_appDirKnown = true;
  g_appDir[0] = 0;
  char exe[APP_PATH_SIZE];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  // A name that fills the whole buffer may have been cut: treat it as unknown.
  if (n <= 0 || n >= (ssize_t)sizeof exe) return g_appDir;
  exe[n] = 0;
  char* slash = strrchr(exe, '/');
  if (!slash) return g_appDir;
  slash[1] = 0;
  memcpy(g_appDir, exe, strlen(exe) + 1);
  return g_appDir;
}

bool platform_join_path(const char* dir, const char* name, const char* cwd, char* out, int outSize) {
  std::string joined;
  if (!name || !*name)
    joined = dir ? dir : "";
  else if (name[0] == '/')
    joined = name;
  else
    joined = std::string(dir ? dir : "") + name;
  if (joined.empty() || joined[0] != '/') {
    // Relative (no application directory known): make it absolute against the
    // working directory; without one, the joined text is used unchanged.
    if (!cwd || cwd[0] != '/') return copyOut(joined, out, outSize);
    joined = std::string(cwd) + "/" + joined;
  }
  return copyOut(normalise(joined), out, outSize);
}

bool platform_resolve_path(const char* name, char* out, int outSize) {
  char cwd[4096];
  const char* cwdp = getcwd(cwd, sizeof cwd);
  return platform_join_path(platform_app_dir(), name, cwdp, out, outSize);
}

void platform_install_path_resolver() { setPathResolver(platform_resolve_path); }
