// Per-user typed settings in the registry under HKEY_CURRENT_USER.
#include "platform/settingsStore.h"

#include <windows.h>

#include <cstdio>

bool platform_settings_read_dword(const char* key, const char* name, uint32_t* value) {
  if (!key || !name || !value) return false;
  HKEY handle;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  DWORD type = 0, data = 0, size = sizeof data;
  const LONG result = RegQueryValueExA(handle, name, nullptr, &type, (BYTE*)&data, &size);
  RegCloseKey(handle);
  // A value of another type (or a longer one, which does not fit the
  // buffer) leaves the caller's defaults.
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return false;
  *value = data;
  return true;
}

bool platform_settings_write_dword(const char* key, const char* name, uint32_t value) {
  if (!key || !name) return false;
  HKEY handle;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_WRITE, &handle) != ERROR_SUCCESS) {
    char keyClass[] = "Key";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS)
      return false;
  }
  const DWORD data = value;
  const LONG result = RegSetValueExA(handle, name, 0, REG_DWORD, (const BYTE*)&data, sizeof data);
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

bool platform_settings_path(const char* key, char* out, int outSize) {
  // The registry needs no file: the "path" is the key's full name.
  if (!key || !*key || !out || outSize <= 0) return false;
  const int n = snprintf(out, size_t(outSize), "HKEY_CURRENT_USER\\%s", key);
  if (n < 0 || n >= outSize) {
    out[0] = 0;
    return false;
  }
  return true;
}
