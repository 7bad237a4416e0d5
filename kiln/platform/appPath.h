// The program's own directory and the resolution of data-file names against it.
#pragma once

constexpr int APP_PATH_SIZE = 260;

// The directory of the running program with its trailing '/', or "" when it
// cannot be found or does not fit APP_PATH_SIZE. Computed on first use.
const char* platform_app_dir();

// An empty or null name gives the application directory; a name starting with
// '/' is kept; anything else is appended to the application directory. The
// result is made absolute and normalised ("." and ".." segments, repeated
// slashes) without requiring the file to exist. False when it does not fit
// outSize (out is then "").
bool platform_resolve_path(const char* name, char* out, int outSize);

// Pure normalisation used by platform_resolve_path (exposed for tests): joins
// dir and name as described above, makes the result absolute against cwd.
bool platform_join_path(const char* dir, const char* name, const char* cwd, char* out, int outSize);

// Installs platform_resolve_path as the data-file resolver of libs.
void platform_install_path_resolver();
